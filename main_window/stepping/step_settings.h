#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class QAction;
class QActionGroup;
class QInputDialog;
class QMenu;
class QWidget;

namespace varnatel {

/// How BACK and NEXT step, in one place: by how much (the step size, 1 to kLargestStepSize,
/// for the buttons, their keys and the commands from outside) and whether they skip missing
/// pages. The user sets both in the window's popup menu: the sizes 1, 2, 5 and 10, another one
/// typed into a small dialog, and "Skip missing pages". They are kept as "STEP-SIZE" and
/// "SKIP-MISSING" of the window's settings; a text read comes back as it was read while the
/// user leaves the setting alone, so that a hand-edited file keeps its bytes. It belongs to the
/// window.
///
/// Example:
///     auto *settings = new StepSettings(window);
///     settings->Read([](const QString &key, const QString &fallback) { ... }); // "5", "1"
///     settings->Step(+1);      // 5: NEXT steps by 5 and skips missing pages
///     settings->GiveOnce(3);
///     settings->Step(-1);      // -3, for this step only (varnatel --back=3)
///     settings->AddTo(menu);   // the items below "Version"
class StepSettings : public QObject
{
    Q_OBJECT

public:
    explicit StepSettings(QWidget &window);

    /// Reads a setting of the window's: the text stored under the key, or the fallback.
    using Reader = std::function<QString(const QString &key, const QString &fallback)>;
    /// Stores a setting of the window's; whether that succeeded.
    using Writer = std::function<bool(const QString &key, const QString &value)>;

    /// Reads "STEP-SIZE", a whole number from 1 to kLargestStepSize (anything else, or none,
    /// reads as 1), then "SKIP-MISSING", "1" for skipping (anything else is off).
    void Read(const Reader &read);
    /// Stores both, in that order: each as it was read where the user left it alone. Returns
    /// whether both were stored.
    bool Store(const Writer &write) const;

    std::int32_t Size() const { return m_size; }
    bool SkipsMissing() const { return m_skip; }

    /// Makes the next Step take this size instead of the stored one, and store nothing: a
    /// command from outside with its own size. 0 gives none.
    void GiveOnce(std::int32_t size) { m_onceSize = size; }
    /// The step of a command in the direction (-1 BACK, +1 NEXT): the size given once, if any
    /// (then used up), else the stored one.
    std::int32_t Step(int direction);

    /// Adds the items to the popup menu, after a separator: the step sizes (a choice of one)
    /// and "Skip missing pages" (checkable).
    void AddTo(QMenu &menu);

Q_SIGNALS:
    /// The stored size has changed (read, or chosen by the user).
    void sizeChanged(std::int32_t size);

private:
    void SetSize(std::int32_t size);
    void AskForSize();
    void ShowInMenu();

    QWidget &m_window;
    std::int32_t m_size = 1;
    bool m_skip = false;
    std::int32_t m_onceSize = 0;
    /// What was read, and what it read as.
    QString m_sizeRead;
    std::int32_t m_sizeAsRead = 1;
    QString m_skipRead;
    bool m_skipAsRead = false;

    /// The menu's items, once the menu is made: one for each of the usual sizes, one for
    /// another size, and the skipping.
    QActionGroup *m_sizes = nullptr;
    std::array<QAction *, 4> m_usualSizes{};
    QAction *m_otherSize = nullptr;
    QAction *m_skipItem = nullptr;
    QPointer<QInputDialog> m_dialog;
};

} // namespace varnatel
