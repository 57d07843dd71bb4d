// "Sending Limit": one rule of an outgoing account's sending limits, at most so many messages per
// time unit. The rule reaches the account's working set only through OK; Cancel drops an added
// rule and keeps an edited one as it was.
#pragma once

#include "controls/DialogExt.h"
#include "controls/StoredNumberBox.h"
#include "editors/ThrottleEditor.h"

class QComboBox;
class QLineEdit;

class COutgoingMailAccountThrottleDialog : public CDialogExt, private ThrottleRuleEditorView__ {
public:
    static constexpr int kCountId = 1014;
    static constexpr int kUnitId = 1249;

    // A rule being added shows a count to type; a stored rule's count, left alone, stays as it is
    // stored, even one the box would not take.
    enum class Rule { added, stored };
    COutgoingMailAccountThrottleDialog(ThrottleRuleEditor& editor, QWidget* parent = nullptr,
                                       Rule rule = Rule::added);
    ~COutgoingMailAccountThrottleDialog() override;

protected:
    void Validate(int& id, std::string& message) override;
    void accept() override;

private:
    void SetRule(int maxDeliveryCount, int timeUnitMinutes) override;
    bool MaxDeliveryCountInvalid() override;
    void ReadControls();
    bool CountTyped() const;

    ThrottleRuleEditor& editor_;
    QLineEdit* count_;
    CStoredNumberBox countNumber_;
    QComboBox* unit_;
    Rule rule_;
};
