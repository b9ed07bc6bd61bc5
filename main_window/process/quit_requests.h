#pragma once

#include <QObject>

namespace varnatel {

/// Turns every request to quit the application into one Qt signal instead of Qt's own answer.
/// Qt sends the application a Quit event when the desktop session ends (the session manager's
/// "die" message) and after the last window closed; its own answer closes the visible windows
/// and leaves the event loop, which ends nothing while the main window is hidden behind the
/// version display and leaves a nested event loop (the splash, a message box) running on.
/// The program instead ends the way every other request to end takes.
///
/// Example:
///     QuitRequests quitRequests;
///     QObject::connect(&quitRequests, &QuitRequests::received, &form, &frmMain::RequestEnd);
class QuitRequests : public QObject
{
    Q_OBJECT

public:
    /// Watches the application object's events from now on.
    explicit QuitRequests(QObject *parent = nullptr);
    ~QuitRequests() override;

Q_SIGNALS:
    void received();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace varnatel
