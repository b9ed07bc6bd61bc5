#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>

class QAction;
class QActionGroup;
class QInputDialog;
class QMenu;
class QWidget;

namespace varnatel {

/// How BACK and NEXT step, in one place: by how much (the step size, 1 to kLargestStepSize,
/// for the buttons, their keys and the commands from outside) and whether they skip missing
/// pages. The user sets both in the window's popup menu: the sizes 1, 2, 5 and 10, another one
/// typed into a small dialog, and "Skip missing pages". The window stores them as
/// "STEP-SIZE" and "SKIP-MISSING"; a text it read comes back as it was read while the user
/// leaves the setting alone, so that a hand-edited file keeps its bytes. It belongs to the
/// window.
///
/// Example:
///     auto *settings = new StepSettings(window);
///     settings->Read(QStringLiteral("5"), QStringLiteral("1"));
///     settings->Step(+1);      // 5: NEXT steps by 5 and skips missing pages
///     settings->GiveOnce(3);
///     settings->Step(-1);      // -3, for this step only (varnatel --back=3)
///     settings->AddTo(menu);   // the items below "Version"
class StepSettings : public QObject
{
    Q_OBJECT

public:
    explicit StepSettings(QWidget &window);

    /// Takes the stored texts: a whole number from 1 to kLargestStepSize for the size (else
    /// 1), "1" for skipping (anything else is off).
    void Read(const QString &sizeText, const QString &skipText);
    /// The texts to store: as read, where the user left the setting alone.
    QString SizeText() const;
    QString SkipText() const;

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
