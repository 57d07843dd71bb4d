// The first-run wizard: how often to check for new mail, whether to start with the desktop
// session and, while a dial-up helper can run and the user asks for it, a second page with the
// dial-up connection (the options sheet's Dial-up page). Step one is stored when the wizard
// finishes on it or the user leaves it with Next; the dial-up page when the wizard finishes on
// it. Start-up runs the wizard while Execution/Configured is 0; the options sheet's
// "Reconfigure…" runs it again.
#pragma once

#include "controls/PropertyPageExt.h"
#include "controls/PropertySheetExt.h"
#include "gui/options/SettingNumberBox.h"

#include <functional>
#include <optional>

class CConnectionProp;
class QCheckBox;
class QLineEdit;

class CSetupStepOne : public CPropertyPageExt {
public:
    // `dialUpChosen` runs when the dial-up choice is ticked or cleared, and once built.
    CSetupStepOne(std::function<void(bool chosen)> dialUpChosen, QWidget* parent = nullptr);

    void Validate(int& id, std::string& message) override;
    // Stores the period and the start-with-session choice.
    void Save();

protected:
    void BuildPage() override;

private:
    std::function<void(bool chosen)> dialUpChosen_;
    std::optional<CSettingNumberBox> period_;
    QCheckBox* startAtLogin_ = nullptr;
    QCheckBox* chooseDialUp_ = nullptr;
};

class CInitialSetupWizard : public CSmallPropertySheet {
public:
    explicit CInitialSetupWizard(QWidget* owner);

    CSetupStepOne& StepOne() { return *stepOne_; }
    // In the wizard only while the dial-up choice is ticked.
    CConnectionProp& DialUpPage() { return *dialUp_; }

protected:
    void OnCommand(int id) override;

private:
    void ShowDialUpPage(bool shown);

    CSetupStepOne* stepOne_;
    CConnectionProp* dialUp_;
};

// Runs the wizard modally over the parent; the outcome is not reported.
void RunSetupWizard(QWidget* parent);
