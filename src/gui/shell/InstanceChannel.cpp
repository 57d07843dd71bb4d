#include "gui/shell/InstanceChannel.h"

#include "gui/shell/PrivateRuntimeFolder.h"

#include "utility/files/DataFolder.h"
#include "utility/log/Log.h"
#include "utility/runtime/StringTable.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/IniFile.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

const char kClassName[] = "Quellan.Pursuivo.4.MainWndClassName";
const QByteArray kActivate = "activate\n";
const QByteArray kActivated = "activated\n";
const QByteArray kSendReceive = "sendreceive\n";
// How long a second start waits for the running instance, which may be busy on its GUI thread.
constexpr int kAnswerTimeoutMs = 10000;
// Second starts waiting to be answered, as many as QLocalServer's own listening allows.
constexpr int kBacklog = 50;
// Far more than any request; a client that writes more without ending its line is dropped, and
// no more of what it writes is held than this.
constexpr qint64 kLongestRequest = 4096;
// A second start writes its line at once: a client still without one after this long, or beyond
// this many at a time, is dropped, so that idle or dripping clients hold no descriptors for long.
constexpr int kRequestDeadlineMs = 3000;
constexpr int kMostClients = 16;

// Steps of the hand-over traced in the debug log.
constexpr int kTraceSwitchBegins = 207;
constexpr int kTraceConnected = 213;
constexpr int kTraceAnswered = 217;
constexpr int kTraceNoWindow = 221;

void TraceStep(int step)
{
    WriteLog(LogLevel::Debug2, "%s line %i", "SwitchToActiveInstance", step);
}

} // namespace

std::string InstanceChannelName()
{
    QByteArray folder = QByteArray::fromStdString(GetDataFolderPath().string());
    QString folderHash =
        QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(16);
    return (QString(kClassName) + "-" + QString::number(getuid()) + "-" + folderHash)
        .toStdString();
}

std::filesystem::path InstanceChannelPath()
{
    const std::string name = InstanceChannelName();
    return PrivateRuntimeFolder(name).Path() / name;
}

CInstanceServer::CInstanceServer(std::function<QWidget*()> mainWindow)
    : mainWindow_(std::move(mainWindow))
{
}

CInstanceServer::~CInstanceServer()
{
    Close();
}

bool CInstanceServer::Listen()
{
    const std::string name = InstanceChannelName();
    socketName_ = name;
    try {
        folder_ = std::make_unique<PrivateRuntimeFolder>(name);
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Error, "Cannot listen for a second start: %s", error.what());
        return false;
    }
    const int listening = folder_->Listen(name, kBacklog);
    server_ = std::make_unique<QLocalServer>();
    connect(server_.get(), &QLocalServer::newConnection, this, &CInstanceServer::OnConnection);
    if (listening < 0 || !server_->listen(listening)) {
        WriteLog(LogLevel::Error, "Cannot listen on \"%s\": %s",
                 (folder_->Path() / name).c_str(),
                 listening < 0 ? std::strerror(errno)
                               : server_->errorString().toUtf8().constData());
        if (listening >= 0)
            close(listening);
        server_.reset();
        folder_.reset();
        return false;
    }
    return true;
}

// The server goes while the folder it listens in is still open: its socket is removed through
// that folder.
void CInstanceServer::Close()
{
    if (server_)
        server_->close();
    server_.reset();
    if (folder_)
        folder_->Remove(socketName_);
    folder_.reset();
}

// Each client has its own deadline, so clients that reconnect just before theirs could hold
// every place for good: a newcomer takes the place of the oldest client that has not asked
// anything yet. A second start asks at once, so it is never the one that has waited longest.
void CInstanceServer::OnConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (int(clients_.size()) >= kMostClients && !DropOldestSilentClient()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        Admit(*socket);
    }
}

bool CInstanceServer::DropOldestSilentClient()
{
    const auto silent = std::find_if(clients_.begin(), clients_.end(),
                                     [](QLocalSocket* client) { return !client->canReadLine(); });
    if (!crowded_)
        WriteLog(LogLevel::Warning,
                 "More than %d clients talked to the running program at once; those that had "
                 "asked nothing longest were dropped.",
                 kMostClients);
    crowded_ = true;
    if (silent == clients_.end())
        return false;
    Drop(**silent);
    return true;
}

void CInstanceServer::Drop(QLocalSocket& socket)
{
    clients_.erase(std::remove(clients_.begin(), clients_.end(), &socket), clients_.end());
    crowded_ = crowded_ && !clients_.empty();
    socket.abort();
    socket.deleteLater();
}

void CInstanceServer::Admit(QLocalSocket& socket)
{
    clients_.push_back(&socket);
    connect(&socket, &QObject::destroyed, this, [this, client = &socket] {
        clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
        crowded_ = crowded_ && !clients_.empty();
    });
    connect(&socket, &QLocalSocket::disconnected, &socket, &QObject::deleteLater);
    socket.setReadBufferSize(kLongestRequest);
    connect(&socket, &QLocalSocket::readyRead, &socket, [this, &socket] { ReadRequest(socket); });
    // The socket is the timer's context: a client that has gone takes its timer with it.
    QTimer::singleShot(kRequestDeadlineMs, &socket, [this, &socket] {
        if (socket.canReadLine()) {
            ReadRequest(socket); // it came while this thread was busy
            return;
        }
        WriteLog(LogLevel::Debug,
                 "A client of the running program sent no request within %d ms; it was dropped.",
                 kRequestDeadlineMs);
        Drop(socket);
    });
}

void CInstanceServer::ReadRequest(QLocalSocket& socket)
{
    if (!socket.canReadLine()) {
        if (socket.bytesAvailable() >= kLongestRequest) {
            WriteLog(LogLevel::Warning,
                     "A request to the running program was longer than %lld bytes; it was "
                     "not read.",
                     static_cast<long long>(kLongestRequest));
            Drop(socket);
        }
        return;
    }
    QByteArray request = socket.readLine();
    QWidget* window = mainWindow_();
    if (request == kSendReceive) {
        // The request is in the settings file already: read it and wake the engine.
        NoteIniFileWrittenElsewhere();
    } else if (request == kActivate && window) {
        ActivateInstanceWindow(window);
        socket.write(kActivated);
        socket.flush();
    }
    socket.disconnectFromServer();
}

void SwitchToActiveInstance()
{
    TraceStep(kTraceSwitchBegins);
    const std::string name = InstanceChannelName();
    const PrivateRuntimeFolder folder(name);
    const int connected = folder.Connect(name);
    QLocalSocket socket;
    if (connected >= 0 && !socket.setSocketDescriptor(connected))
        close(connected);
    if (socket.state() == QLocalSocket::ConnectedState) {
        TraceStep(kTraceConnected);
        socket.write(kActivate);
        socket.flush();
        while (!socket.canReadLine() && socket.waitForReadyRead(kAnswerTimeoutMs)) {
        }
        if (socket.canReadLine() && socket.readLine() == kActivated) {
            TraceStep(kTraceAnswered);
            return;
        }
    }
    TraceStep(kTraceNoWindow);
    ThrowZqkExceptionFromResource(StringId::AnotherInstanceRunning, 0);
}

void TellActiveInstanceOfSendReceive()
{
    try {
        const std::string name = InstanceChannelName();
        const int connected = PrivateRuntimeFolder(name).Connect(name);
        QLocalSocket socket;
        if (connected >= 0 && !socket.setSocketDescriptor(connected))
            close(connected);
        if (socket.state() != QLocalSocket::ConnectedState)
            return; // no instance runs: the next start reads the request
        socket.write(kSendReceive);
        socket.waitForBytesWritten(kAnswerTimeoutMs);
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Info,
                 "The running program was not told of the send/receive request; it finds the request at its "
                 "next look: %s",
                 error.what());
    }
}

void ActivateInstanceWindow(QWidget* window)
{
    if (!window->isVisible())
        return;
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    QWidget* popup = QApplication::activeModalWidget();
    if (!popup)
        popup = window;
    popup->raise();
    popup->activateWindow();
}
