#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>

class QFontMetrics;
class QLabel;
class QToolButton;

namespace varnatel {

class MessageRow;

/// The one way the main window tells the user that something did not work: a bar of messages
/// that is part of the window's layout, under the button row. It never covers another control:
/// the window grows by the bar's height while it shows a message (heightChanged tells by how
/// much) and shrinks back when the last one goes.
///
/// It holds one message of each kind at most, one above the other:
/// - an Outcome (what a command did: no number, an empty box, a refused address) goes by itself
///   after a while that grows with its text, counted only while the window is the active window
///   and the pointer is not on the message, or when the user edits the address or closes it;
/// - the lasting conditions, Settings (they cannot be saved or read) and Browser (it cannot be
///   started), stay until the user closes them or the window takes them back because the
///   condition is gone.
/// A new message replaces the last one of its kind only: an outcome never replaces a lasting
/// condition.
///
/// Each message has an icon for its severity, its text wrapped to the bar's width (lines end
/// only where the language lets them, a path named as whole is never broken, a piece wider than
/// a line is shortened in its middle) and a close button, which Escape presses while it has
/// the focus. A screen reader hears each message as an alert named by its text; showing one
/// takes no focus.
///
/// Example:
///     auto *bar = new MessageBar(window);
///     bar->SetWidth(box->width());
///     bar->Show(MessageBar::Kind::Settings, MessageBar::Severity::Warning,
///               QStringLiteral("The settings cannot be saved: %1 is not writable.").arg(path),
///               {path});
class MessageBar : public QWidget
{
    Q_OBJECT

public:
    /// Top to bottom as they stand in the bar.
    enum class Kind
    {
        Settings,
        Browser,
        Outcome,
    };

    enum class Severity
    {
        Information,
        Warning,
        Error,
    };

    /// Belongs to the window, and is deleted with it; hidden until a message shows.
    explicit MessageBar(QWidget &window);

    /// The width the bar lays its messages out in (shown ones are wrapped anew); the window
    /// places the bar.
    void SetWidth(int width);

    /// Shows the text as the message of its kind, replacing the one of that kind shown before;
    /// the same text again is announced again. Each of whole that occurs in the text is kept
    /// on one line.
    void Show(Kind kind, Severity severity, const QString &text, const QStringList &whole = {});
    /// Takes the message of the kind away.
    void Withdraw(Kind kind);
    /// Takes the message of the kind away if it is the text: what it said is no longer true.
    void Withdraw(Kind kind, const QString &text);
    /// The text of the message of the kind, whole (not broken into lines); empty when there is
    /// none.
    QString Text(Kind kind) const;
    /// Calls gone once, when no message of the bar is the text any more (withdrawn, closed,
    /// replaced, gone by itself); never when none is the text now. A later call replaces the
    /// earlier one.
    void WhenGone(const QString &text, std::function<void()> gone);

    /// The height the bar needs for its messages at its width; 0 when it shows none.
    int NeededHeight() const;

    /// Shows the control's tooltip where it covers no message: where the toolkit would put it
    /// when that leaves the messages free, else just below or above the control, else below or
    /// above the bar. The buttons' previews are tooltips, and so are the close buttons' names.
    void KeepToolTipOff(QWidget &control);

    /// The text laid out in lines no wider than width: lines end only where the text may break
    /// (after a space, between two Japanese characters), never inside one of whole, and a piece
    /// wider than width is shortened in its middle.
    /// Example: WrapText("Saved to /a/very/long/path.ini.", {"/a/very/long/path.ini."},
    ///                   metrics, 120) gives {"Saved to", "/a/ve…path.ini."}.
    static QStringList WrapText(const QString &text, const QStringList &whole,
                                const QFontMetrics &metrics, int width);

    /// How long an outcome of the text stays while it is counted: 5 s, and 60 ms more for each
    /// character.
    static int OutcomeMilliseconds(const QString &text);

Q_SIGNALS:
    /// The bar's needed height has changed (a message came or went): the window makes room.
    void heightChanged();
    /// The user closed the message of the kind (its close button, or Escape on it).
    void closedByUser(MessageBar::Kind kind);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// The row of the kind, made with its first message.
    MessageRow &Row(Kind kind);
    /// The row of the kind; null until a message of the kind has come.
    MessageRow *ShownRow(Kind kind) const;
    void Relayout();
    void UpdateClock();
    /// Moves the tooltip shown for control off the messages.
    void MoveToolTipOff(const QWidget &control) const;
    bool Shows(const QString &text) const;

    QWidget &m_window;
    std::array<MessageRow *, 3> m_rows{};
    /// The controls whose tooltips keep off the messages.
    QList<QWidget *> m_tipControls;
    int m_width = 0;
    /// The outcome's time left, counted down only while the clock runs.
    QTimer m_expiry;
    QElapsedTimer m_running;
    int m_leftMilliseconds = 0;
    /// The text WhenGone watches, and whom to tell.
    QString m_watched;
    std::function<void()> m_whenGone;
};

/// One message of the bar: icon, wrapped text, close button.
class MessageRow : public QFrame
{
    Q_OBJECT

public:
    explicit MessageRow(QWidget &parent);

    /// Shows the text and announces it.
    void Set(MessageBar::Severity severity, const QString &text, const QStringList &whole,
             int width);
    /// Wraps the text shown anew for the width, without announcing it again.
    void Wrap(int width);
    void Clear();
    const QString &Text() const { return m_text; }
    QWidget &CloseButton() const;

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_icon = nullptr;
    QLabel *m_label = nullptr;
    QToolButton *m_close = nullptr;
    QString m_text;
    QStringList m_whole;
};

} // namespace varnatel
