// The desktop program: the application shell with the services of the components that exist.
#include "controls/QtMessageBox.h"
#include "controls/WaitDialogView.h"
#include "gui/ThisApp.h"
#include "upgrade/ConfigurationUpgrade.h"
#include "utility/process/WaitProgress.h"

#include <QDesktopServices>
#include <QUrl>

#include <memory>

namespace {

WaitStepGuard BeginWaitStep(QWidget* owner, const std::string& text)
{
    auto step = std::make_shared<CWaitProgress>();
    step->Begin(text, owner, 0, WaitBarEveryStep);
    return step;
}

// The upgrade's notes page opens in the desktop's browser, as the help pages do.
void ShowNotesInBrowser(const std::filesystem::path& notesFile)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(notesFile.string())));
}

} // namespace

int main(int argc, char** argv)
{
    ApplicationSetup setup;
    setup.installQtServices = [] {
        InstallQtMessageBox();
        InstallWaitDialog();
    };
    setup.beginWaitStep = &BeginWaitStep;
    setup.services.upgrade = std::make_shared<Upgrade::CConfigurationUpgrade>(&ShowNotesInBrowser);
    return RunApplication(argc, argv, std::move(setup));
}
