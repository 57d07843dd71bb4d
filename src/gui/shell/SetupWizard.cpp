/*
 * Asks the first-run questions on one or two sheet pages and stores the answers as the user moves
 * on. Both pages are created with the wizard, but the dial-up page joins the sequence only while
 * the check box on step one is ticked, through the callback that step one holds. Next and Finish
 * pass through OnCommand, which validates, stores the page being left, then moves or closes.
 * BuildPage must have run before Validate or Save, because it creates the controls they read.
 */
#include "gui/shell/SetupWizard.h"

#include "controls/DialogHelp.h"
#include "controls/Separator.h"
#include "engine/DialUpHelper.h"
#include "gui/options/ConnectionProp.h"
#include "gui/options/OptionsHooks.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/settings/StartWithSession.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The page's template id, which names its help topic.
constexpr int kSetupStepOneId = 234;

namespace {

constexpr int kWizardPeriodId = 1001;

} // namespace

CSetupStepOne::CSetupStepOne(std::function<void(bool chosen)> dialUpChosen, QWidget* parent)
    : CPropertyPageExt("Pursuivo Setup", parent), dialUpChosen_(std::move(dialUpChosen))
{
    setObjectName("setupStepOne");
    SetDialogHelp(this, kSetupStepOneId);
}

void CSetupStepOne::BuildPage()
{
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel("Please answer to a couple of questions to set up the application. "
                             "Once you have completed the setup, this window will not show up "
                             "again. ",
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addWidget(new CStaticSeparator("Schedule", this));
    layout->addWidget(new QLabel("Control how often Pursuivo checks for new mail", this));
    auto* period = new QLineEdit(this);
    period->setObjectName("period");
    // The number box wraps the edit, so it can exist only from here on; that is why the member is
    // optional.
    period_.emplace(period, Settings::Service::Period);
    period_->Load();
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(new QLabel("Check for new messages every", this));
    periodRow->addWidget(period);
    periodRow->addWidget(new QLabel("minute(s)", this));
    periodRow->addStretch();
    layout->addLayout(periodRow);
    layout->addWidget(new CStaticSeparator("Additional options", this));
    startAtLogin_ = new QCheckBox("St&art Pursuivo when system starts", this);
    startAtLogin_->setObjectName("startAtLogin");
    // Shows the actual registration rather than a stored preference; Save compares against it
    // again.
    startAtLogin_->setChecked(IsStartWithWindowsEnabled());
    layout->addWidget(startAtLogin_);
    chooseDialUp_ = new QCheckBox("Let me choose a dial-up connection ", this);
    chooseDialUp_->setObjectName("chooseDialUp");
    // With no helper to dial, the user cannot tick the box, so the second page stays out.
    chooseDialUp_->setEnabled(IsRasAvailable());
    connect(chooseDialUp_, &QCheckBox::toggled, this,
            [this](bool chosen) { dialUpChosen_(chosen); });
    layout->addWidget(chooseDialUp_);
    auto* later = new QLabel("If you want to run this setup at a later time, click on the "
                             "'Options' toolbar button of the main window, go to 'Other' tab and "
                             "click 'Reconfigure'.",
                             this);
    later->setWordWrap(true);
    layout->addWidget(later);
    layout->addStretch();
    // Ties the edit to the id that Validate reports for a refused period.
    SetControlId(kWizardPeriodId, period);
}

void CSetupStepOne::Validate(int& id, std::string& message)
{
    if (const auto refusal = period_->Refusal(kCheckPeriodWhat)) {
        id = kWizardPeriodId;
        message = *refusal;
    }
}

void CSetupStepOne::Save()
{
    // The page asks only for the interval, so storing it also turns periodic checking on, even
    // where it was off before.
    SetSettingInt(1, Settings::Service::UsePeriod);
    period_->Store();
    // Only a difference is acted on: ticked and already registered, or clear and not registered,
    // changes nothing.
    const bool registered = IsStartWithWindowsEnabled();
    if (startAtLogin_->isChecked() && !registered)
        EnableStartWithWindows();
    else if (!startAtLogin_->isChecked() && registered)
        DisableStartWithWindows();
}

// The callback uses dialUp_, which is initialised after stepOne_. That works because the page's
// constructor only keeps the callback; calling it there would read an unset pointer.
CInitialSetupWizard::CInitialSetupWizard(QWidget* owner)
    : CSmallPropertySheet(QString(), owner, 0),
      stepOne_(new CSetupStepOne([this](bool chosen) { ShowDialUpPage(chosen); }, this)),
      dialUp_(new CConnectionProp("Pursuivo Setup", this))
{
    setObjectName("setupWizard");
    // As a child of the sheet, the page would otherwise appear along with it before being added.
    dialUp_->hide();
    AddPage(stepOne_);
    SetWizardMode();
}

void CInitialSetupWizard::ShowDialUpPage(bool shown)
{
    if (shown && !HasPage(dialUp_))
        AddPage(dialUp_);
    else if (!shown)
        RemovePage(dialUp_);
}

void CInitialSetupWizard::OnCommand(int id)
{
    // There are at most two pages, so whatever is not step one is the dial-up page.
    const bool onStepOne = Page(ActivePageIndex()) == stepOne_;
    if (id == kSheetNextId || id == kSheetFinishId) {
        // A refusal ends the command here, with nothing stored and the same page showing.
        if (!ValidatePages())
            return;
        if (onStepOne)
            stepOne_->Save();
        else
            dialUp_->Store();
    }
    if (id == kSheetFinishId)
        accept();
    else if (id == kSheetNextId)
        SetActivePage(ActivePageIndex() + 1);
    else
        CSmallPropertySheet::OnCommand(id);
}

void RunSetupWizard(QWidget* parent)
{
    CInitialSetupWizard wizard(parent);
    wizard.exec();
}
