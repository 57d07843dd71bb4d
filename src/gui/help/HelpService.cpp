#include "gui/help/HelpService.h"

#include "gui/help/HelpTopics.h"
#include "utility/log/Log.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

HelpUrlOpener& BrowserOpener()
{
    static HelpUrlOpener opener;
    return opener;
}

HelpWindowShower& WindowShower()
{
    static HelpWindowShower shower;
    return shower;
}

// xdg-open says by its exit status whether anything opened the page (QDesktopServices only says
// whether xdg-open started). It may wait for the browser it started, so its end is awaited
// without blocking; a browser still open when the program exits keeps running.
void OpenInDesktopBrowser(const QUrl& page, std::function<void()> failed)
{
    auto* process = new QProcess(QCoreApplication::instance());
    process->setObjectName("helpBrowserProcess");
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
    process->start("xdg-open", {page.toString()});
}

void ShowInHelpWindow(const QUrl& page)
{
    if (WindowShower())
        WindowShower()(page);
    else
        WriteLog(LogLevel::Warning,
                 "No browser opened the help page %s, and there is no help window to show it.",
                 page.toString().toStdString().c_str());
}

void OpenPage(const std::filesystem::path& file)
{
    const QUrl page = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    auto failed = [page] { ShowInHelpWindow(page); };
    if (BrowserOpener())
        BrowserOpener()(page, failed);
    else
        OpenInDesktopBrowser(page, failed);
}

} // namespace

void SetHelpUrlOpener(HelpUrlOpener opener)
{
    BrowserOpener() = std::move(opener);
}

void SetHelpWindowShower(HelpWindowShower shower)
{
    WindowShower() = std::move(shower);
}

void OpenHelpContents()
{
    OpenPage(HelpFolder() / kHelpContentsPage);
}

void OpenHelpTopic(const std::string& name)
{
    OpenPage(HelpFolder() / HelpTopicPage(name));
}

void WinHelp(int contextId)
{
    const std::string name = GetHelpTopicName(contextId);
    if (name.empty())
        OpenHelpContents();
    else
        OpenHelpTopic(name);
}
