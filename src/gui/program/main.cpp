// The desktop program: the application shell with the services of the components that exist.
#include "controls/QtMessageBox.h"
#include "controls/WaitDialogView.h"
#include "gui/ThisApp.h"
#include "messageeditor/BroadcastEditorWindows.h"
#include "utility/process/WaitProgress.h"

#include <memory>

namespace {

// The step is held by a shared pointer, so the progress object outlives this function and stays
// alive as long as the returned guard does.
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
    };
    setup.beginWaitStep = &BeginWaitStep;
    // Only the message editors are supplied here; the other services keep their defaults, and a
    // command whose service is empty is disabled.
    setup.services.messageEditors = std::make_shared<CBroadcastEditorWindows>();
    return RunApplication(argc, argv, std::move(setup));
}
