#include "gui/options/OptionsHooks.h"

#include "controls/DesktopHandler.h"
#include "utility/runtime/MessageBox.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

void OpenWithDesktop(const std::filesystem::path& path, std::function<void()> failed)
{
    OpenWithDesktopHandler(QUrl::fromLocalFile(QString::fromStdString(path.string())),
                           std::move(failed));
}

// The answer comes after the command has ended: the box goes over the owner only while it is open.
void OpenWithDesktopOrSay(const DesktopOpener& open, const std::filesystem::path& path,
                          const std::string& heading, const std::string& advice, QWidget* owner)
{
    open(path, [path, heading, advice, owner = QPointer<QWidget>(owner)] {
        ShowMessageWithContent(owner && owner->isVisible() ? owner.data() : nullptr, heading,
                               advice + "\n" + path.string(), MB_ICONERROR);
    });
}
