#include "gui/help/HelpService.h"

#include "gui/help/HelpTopics.h"

#include <QDesktopServices>

namespace {

HelpUrlOpener& Opener()
{
    static HelpUrlOpener opener;
    return opener;
}

void OpenPage(const std::filesystem::path& page)
{
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(page.string()));
    if (Opener())
        Opener()(url);
    else
        QDesktopServices::openUrl(url);
}

} // namespace

void SetHelpUrlOpener(HelpUrlOpener opener)
{
    Opener() = std::move(opener);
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
