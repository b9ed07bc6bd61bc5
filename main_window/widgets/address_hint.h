#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>
#include <QTimer>

class QFontMetrics;
class QLineEdit;

namespace varnatel {

/// The one way the main window tells the user that something did not work: a short text in a
/// tooltip-like box at the top of the window's client area, over the address box's caption and
/// as wide as the box. It is part of the window itself, so it never stands over another
/// program, goes with the window when that is covered, minimised or hidden, and never covers
/// the title bar or leaves the window. Its text wraps only where the language lets a line end;
/// a piece wider than a line, and each part named as whole (a path, which may hold spaces), is
/// never broken but shortened in its middle with an ellipsis. A screen reader announces it (an
/// alert: its accessible role is an alert message named by the whole text, and showing it sends an
/// alert event). It goes by itself after a while that grows with the text, when the user edits the
/// address or clicks it, and when the window asks (at the next command). Asked to show while
/// the window is hidden (at start-up, during the version display), it shows once the window is
/// shown again.
///
/// Example:
///     auto *hint = new AddressHint(*txtAddress);
///     hint->Show(QStringLiteral("The settings cannot be saved: %1 is not writable.").arg(path),
///                {path});
class AddressHint : public QLabel
{
    Q_OBJECT

public:
    /// Belongs to the box's window, and is deleted with it.
    explicit AddressHint(QLineEdit &box);

    /// Shows the text, replacing any hint shown before; the same text again is announced
    /// again. Each of whole that occurs in the text is kept on one line.
    void Show(const QString &text, const QStringList &whole = {});
    /// Takes the hint away, a waiting one included.
    void Withdraw();
    /// The text shown now, or waiting to be shown, whole (not broken into lines); empty when
    /// there is none.
    QString Text() const;

    /// The text laid out in lines no wider than width: lines end only where the text may break
    /// (after a space, between two Japanese characters), never inside one of whole, and a piece
    /// wider than width is shortened in its middle.
    /// Example: WrapHintText("Saved to /a/very/long/path.ini.", {"/a/very/long/path.ini."},
    ///                       metrics, 120) gives {"Saved to", "/a/ve…path.ini."}.
    static QStringList WrapHintText(const QString &text, const QStringList &whole,
                                    const QFontMetrics &metrics, int width);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void ShowNow();

    QLineEdit &m_box;
    QString m_waiting;
    QStringList m_waitingWhole;
    QTimer m_expiry;
};

} // namespace varnatel
