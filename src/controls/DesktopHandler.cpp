#include "controls/DesktopHandler.h"

#include <QCoreApplication>
#include <QProcess>

void OpenWithDesktopHandler(const QUrl& address, std::function<void()> failed)
{
    auto* process = new QProcess(QCoreApplication::instance());
    process->setObjectName("desktopHandlerProcess");
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, failed](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         failed();
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0)
                             failed();
                         process->deleteLater();
                     });
    process->start("xdg-open", {address.toString()});
}
