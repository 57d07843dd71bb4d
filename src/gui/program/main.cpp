// The desktop program: the application shell with the services of the components that exist.
#include "controls/QtMessageBox.h"
#include "controls/WaitDialogView.h"
#include "gui/ThisApp.h"
#include "mailaccounts/MailSettingsSheet.h"
#include "utility/process/WaitProgress.h"

#include <memory>

namespace {

WaitStepGuard BeginWaitStep(QWidget* owner, const std::string& text)
{
    auto step = std::make_shared<CWaitProgress>();
    step->Begin(text, owner, 0, WaitBarEveryStep);
    return step;
}

class MailAccountSheets : public IMailAccountSheets {
public:
    void EditMailAccounts(bool startOnOutgoingPage, QWidget* owner) override
    {
        ShowMailSettingsSheet(startOnOutgoingPage, owner);
    }
};

} // namespace

int main(int argc, char** argv)
{
    ApplicationSetup setup;
    setup.installQtServices = [] {
        InstallQtMessageBox();
        InstallWaitDialog();
    };
    setup.beginWaitStep = &BeginWaitStep;
    setup.services.mailAccounts = std::make_shared<MailAccountSheets>();
    return RunApplication(argc, argv, std::move(setup));
}
