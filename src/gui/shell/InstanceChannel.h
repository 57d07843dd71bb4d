// How a second start finds the running instance: the instance that won the single-instance lock
// listens on a local socket (the main window class of the desktop program), and a second start
// connects, asks it to activate its main window and ends. The socket is per user and per data
// folder, in a folder only this user can write (PrivateRuntimeFolder), so another local user can
// neither pre-create the name nor answer in the instance's place, nor reach it. Line protocol:
// "activate\n" asked, "activated\n" answered once done; "sendreceive\n" told, not answered.
#pragma once

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;
class QWidget;

class PrivateRuntimeFolder;

// The socket's name for the current user and data folder.
std::string InstanceChannelName();
// Its full path, for messages; throws std::runtime_error when this user has no private folder for
// it.
std::filesystem::path InstanceChannelPath();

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
    // Makes room for a newcomer; false when every client has asked and waits for its answer.
    bool DropOldestSilentClient();
    // Takes a client in and drops it when it has sent no whole request within a few seconds.
    void Admit(QLocalSocket& socket);
    void Drop(QLocalSocket& socket);
    // Answers the client's line once it has one; drops a client whose line outgrows any request.
    void ReadRequest(QLocalSocket& socket);

    std::function<QWidget*()> mainWindow_;
    // Held open while the server listens in it, which goes first.
    std::unique_ptr<PrivateRuntimeFolder> folder_;
    std::string socketName_;
    std::unique_ptr<QLocalServer> server_;
    std::vector<QLocalSocket*> clients_; // connected now, the oldest first
    bool crowded_ = false; // dropping clients since the last time none was left: logged once
};

// Asks the running instance to activate its main window; throws the user-facing "another
// instance is already running" when nobody answers.
void SwitchToActiveInstance();

// Tells the running instance, when one listens, that this process has just written a request for
// a send/receive into the settings: its engine reads the settings again and starts the cycle now.
// Without a listener nothing is told, and the written request stands.
void TellActiveInstanceOfSendReceive();

// Brings the window's active modal dialog, or the window itself, to the front; a minimised window
// is restored. A hidden window (in the tray) stays hidden.
void ActivateInstanceWindow(QWidget* window);
