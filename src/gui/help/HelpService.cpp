/*
 * Opens help pages and reports, with the help window as the fallback. OpenHelpContents,
 * OpenHelpTopic and WinHelp all end in OpenHtmlPage, which hands the page to the set opener, or
 * else to the desktop's handler, together with a callback that shows it in the help window.
 */
#include "gui/help/HelpService.h"

#include "controls/DesktopHandler.h"
#include "gui/help/HelpTopics.h"
#include "utility/log/Log.h"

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

void ShowInHelpWindow(const QUrl& page)
{
    if (WindowShower())
        WindowShower()(page);
    else
        WriteLog(LogLevel::Warning,
                 "No browser opened the page %s, and there is no help window to show it.",
                 page.toString().toStdString().c_str());
}

} // namespace

void OpenHtmlPage(const std::filesystem::path& file)
{
    const QUrl page = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    // The callback may run after this function has returned, so it holds its own copy of the page;
    // the window shower is looked up only then.
    auto failed = [page] { ShowInHelpWindow(page); };
    if (BrowserOpener())
        BrowserOpener()(page, failed);
    else
        OpenPageWithDesktopHandler(page, failed);
}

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
    OpenHtmlPage(HelpFolder() / kHelpContentsPage);
}

void OpenHelpTopic(const std::string& name)
{
    OpenHtmlPage(HelpFolder() / HelpTopicPage(name));
}

void WinHelp(int contextId)
{
    const std::string name = GetHelpTopicName(contextId);
    if (name.empty())
        OpenHelpContents();
    else
        OpenHelpTopic(name);
}
