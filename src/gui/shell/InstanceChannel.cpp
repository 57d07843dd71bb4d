#include "gui/shell/InstanceChannel.h"

#include "gui/shell/PrivateRuntimeFolder.h"

#include "utility/files/DataFolder.h"
#include "utility/log/Log.h"
#include "utility/runtime/StringTable.h"
#include "utility/runtime/ZqkException.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <unistd.h>

namespace {

const char kClassName[] = "Quellan.Pursuivo.4.MainWndClassName";
const QByteArray kActivate = "activate\n";
const QByteArray kActivated = "activated\n";
// How long a second start waits for the running instance, which may be busy on its GUI thread.
constexpr int kAnswerTimeoutMs = 10000;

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

QString InstanceChannelName()
{
    QByteArray folder = QByteArray::fromStdString(GetDataFolderPath().string());
    QString folderHash =
        QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(16);
    const QString socketName =
        QString(kClassName) + "-" + QString::number(getuid()) + "-" + folderHash;
    const std::filesystem::path runtime = PrivateRuntimeFolder(socketName.toStdString());
    return QString::fromStdString(runtime.string()) + "/" + socketName;
}

CInstanceServer::CInstanceServer(std::function<QWidget*()> mainWindow)
    : mainWindow_(std::move(mainWindow))
{
}

CInstanceServer::~CInstanceServer() = default;

bool CInstanceServer::Listen()
{
    QString name;
    try {
        name = InstanceChannelName();
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Error, "Cannot listen for a second start: %s", error.what());
        return false;
    }
    QLocalServer::removeServer(name);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_.get(), &QLocalServer::newConnection, this, &CInstanceServer::OnConnection);
    if (!server_->listen(name)) {
        WriteLog(LogLevel::Error, "Cannot listen on \"%s\": %s", name.toUtf8().constData(),
                 server_->errorString().toUtf8().constData());
        server_.reset();
        return false;
    }
    return true;
}

void CInstanceServer::Close()
{
    if (server_)
        server_->close();
    server_.reset();
}

void CInstanceServer::OnConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine())
                return;
            QByteArray request = socket->readLine();
            QWidget* window = mainWindow_();
            if (request == kActivate && window) {
                ActivateInstanceWindow(window);
                socket->write(kActivated);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

void SwitchToActiveInstance()
{
    TraceStep(kTraceSwitchBegins);
    QLocalSocket socket;
    socket.connectToServer(InstanceChannelName());
    if (socket.waitForConnected(kAnswerTimeoutMs)) {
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
