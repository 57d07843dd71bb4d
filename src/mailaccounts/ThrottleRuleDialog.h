// "Sending Limit": one rule of an outgoing account's sending limits, at most so many messages per
// time unit. The rule reaches the account's working set only through OK; Cancel drops an added
// rule and keeps an edited one as it was.
#pragma once

#include "controls/DialogExt.h"
#include "editors/ThrottleEditor.h"

class QComboBox;
class QLineEdit;

class COutgoingMailAccountThrottleDialog : public CDialogExt, private ThrottleRuleEditorView__ {
public:
    static constexpr int kCountId = 1014;
    static constexpr int kUnitId = 1249;

    COutgoingMailAccountThrottleDialog(ThrottleRuleEditor& editor, QWidget* parent = nullptr);
    ~COutgoingMailAccountThrottleDialog() override;

protected:
    void Validate(int& id, std::string& message) override;
    void accept() override;

private:
    void SetRule(int maxDeliveryCount, int timeUnitMinutes) override;
    bool MaxDeliveryCountInvalid() override;
    void ReadControls();

    ThrottleRuleEditor& editor_;
    QLineEdit* count_;
    QComboBox* unit_;
};
