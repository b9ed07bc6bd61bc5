#pragma once

#include <QLabel>
#include <QString>
#include <QTimer>

class QLineEdit;

namespace varnatel {

/// The one way the main window tells the user that something did not work: a short text in a
/// tooltip-like box just above the address box (over its caption, leaving the buttons free), which
/// a screen reader announces (an alert: its accessible role is an alert message named by the text,
/// and showing it sends an alert event). It goes by itself after a while that grows with the text,
/// when the user edits the address or clicks it, when the window asks (at the next command) and
/// when the window is hidden; it follows the window when it moves. Asked to show while the window
/// is hidden (at start-up, during the version display), it shows once the window is shown again.
///
/// Example:
///     auto *hint = new AddressHint(*txtAddress);
///     hint->Show(QStringLiteral("No number in front of the file name's extension."));
class AddressHint : public QLabel
{
    Q_OBJECT

public:
    /// Belongs to the box's window, and is deleted with it.
    explicit AddressHint(QLineEdit &box);

    /// Shows the text, replacing any hint shown before; the same text again is announced
    /// again.
    void Show(const QString &text);
    /// Takes the hint away, a waiting one included.
    void Withdraw();
    /// The text shown now, or waiting to be shown; empty when there is none.
    QString Text() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void ShowNow();
    void Place();

    QLineEdit &m_box;
    QString m_waiting;
    QTimer m_expiry;
};

} // namespace varnatel
