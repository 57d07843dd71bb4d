// The first-run wizard: how often to check for new mail and whether to start with the desktop
// session. This system has no dial-up phone book, so the dial-up choice stays disabled and the
// wizard has one page. Start-up runs it while Execution/Configured is 0; the options sheet's
// "Reconfigure…" runs it again.
#pragma once

#include "controls/PropertyPageExt.h"
#include "controls/PropertySheetExt.h"

class QCheckBox;
class QLineEdit;

class CSetupStepOne : public CPropertyPageExt {
public:
    explicit CSetupStepOne(QWidget* parent = nullptr);

    void Validate(int& id, std::string& message) override;
    // Stores the period and the start-with-session choice.
    void Save();

protected:
    void BuildPage() override;

private:
    QLineEdit* period_ = nullptr;
    QCheckBox* startAtLogin_ = nullptr;
    QCheckBox* chooseDialUp_ = nullptr;
};

class CInitialSetupWizard : public CSmallPropertySheet {
public:
    explicit CInitialSetupWizard(QWidget* owner);

    CSetupStepOne& StepOne() { return *stepOne_; }

protected:
    void OnCommand(int id) override;

private:
    CSetupStepOne* stepOne_;
};

// Runs the wizard modally over the parent; the outcome is not reported.
void RunSetupWizard(QWidget* parent);
