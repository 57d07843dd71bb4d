// How a second start finds the running instance: the instance that won the single-instance lock
// listens on a local socket (the main window class of the desktop program), and a second start
// connects, asks it to activate its main window and ends. The socket is per user and per data
// folder, in a folder only this user can write (PrivateRuntimeFolder), so another local user can
// neither pre-create the name nor answer in the instance's place. Line protocol: "activate\n" asked, "activated\n" answered once done.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QWidget;

// The socket's full path for the current user and data folder; throws std::runtime_error when
// this user has no private folder for it.
QString InstanceChannelName();

class CInstanceServer : public QObject {
public:
    // `mainWindow` gives the window to activate, null while there is none; a request made then is
    // left unanswered, so the second start reports that another instance runs.
    explicit CInstanceServer(std::function<QWidget*()> mainWindow);
    ~CInstanceServer() override;

    // Removes a socket left by an instance that was killed (only the lock's holder may), then
    // listens; false with the reason in the log when it cannot.
    bool Listen();
    void Close();

private:
    void OnConnection();

    std::function<QWidget*()> mainWindow_;
    std::unique_ptr<QLocalServer> server_;
};

// Asks the running instance to activate its main window; throws the user-facing "another
// instance is already running" when nobody answers.
void SwitchToActiveInstance();

// Brings the window's active modal dialog, or the window itself, to the front; a minimised window
// is restored. A hidden window (in the tray) stays hidden.
void ActivateInstanceWindow(QWidget* window);
