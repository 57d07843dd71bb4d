// The desktop program: the application shell with the services of the components that exist.
#include "controls/QtMessageBox.h"
#include "controls/WaitDialogView.h"
#include "gui/ReplaceMemberDialog.h"
#include "gui/ThisApp.h"
#include "lists/ReplaceConfirmation.h"
#include "utility/process/WaitProgress.h"

#include <memory>

namespace {

WaitStepGuard BeginWaitStep(QWidget* owner, const std::string& text)
{
    auto step = std::make_shared<CWaitProgress>();
    step->Begin(text, owner, 0, WaitBarEveryStep);
    return step;
}

} // namespace

int main(int argc, char** argv)
{
    ApplicationSetup setup;
    setup.installQtServices = [] {
        InstallQtMessageBox();
        InstallWaitDialog();
        SetAskReplaceMember(&AskReplaceMember);
    };
    setup.beginWaitStep = &BeginWaitStep;
    return RunApplication(argc, argv, std::move(setup));
}
