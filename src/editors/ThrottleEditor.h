// The sending limits of one outgoing account: a working set of rules ("at most N messages per
// time unit") that the user adds, edits and deletes, written to the rule store only on Commit.
// Rule ids exist only here: rules read from the store are numbered 0, 1, 2, ... in store order,
// new ones get random ids, and the store receives the rules in ascending id order.
#pragma once

#include "jobdaemon/DeliveryThrottle.h"
#include "jobdaemon/ThrottleRule.h"

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using ThrottleRuleMap = std::map<int, JobDaemon::ThrottleRule>;

class ThrottleEditorView__ {
public:
    virtual ~ThrottleEditorView__() = default;
    virtual void SetRules(const ThrottleRuleMap&) {}
};

class ThrottleRuleEditorView__ {
public:
    virtual void SetRule(int maxDeliveryCount, int timeUnitMinutes) = 0;
    // Shows that the count must be above 0; returns whether to store the rule anyway.
    virtual bool MaxDeliveryCountInvalid() { return true; }

protected:
    ~ThrottleRuleEditorView__() = default;
};

// One rule being edited in its own dialog; the rule reaches the list only through Apply.
class ThrottleRuleEditor {
public:
    class Host {
    public:
        virtual void SetRule(int ruleId, const JobDaemon::ThrottleRule& rule) = 0;

    protected:
        ~Host() = default;
    };

    ThrottleRuleEditor(int ruleId, const JobDaemon::ThrottleRule& rule, Host& host);

    void AttachView(ThrottleRuleEditorView__& view);
    void DetachView(ThrottleRuleEditorView__& view);
    void UpdateViews();

    int GetRuleId() const { return ruleId_; }
    int GetMaxDeliveryCount() const { return maxDeliveryCount_; }
    int GetTimeUnit() const { return timeUnitMinutes_; }
    void SetMaxDeliveryCount(int count) { maxDeliveryCount_ = count; }
    void SetTimeUnit(int minutes) { timeUnitMinutes_ = minutes; }

    // A count below 1 is stored only when every view lets it through; true when stored.
    bool Apply();

private:
    int maxDeliveryCount_;
    int timeUnitMinutes_;
    int ruleId_;
    Host& host_;
    std::vector<ThrottleRuleEditorView__*> views_;
};

class ThrottleEditor : public ThrottleRuleEditor::Host {
public:
    // Reads the account's rules; the empty id (a new account) has none.
    ThrottleEditor(const std::string& accountId, JobDaemon::DeliveryThrottle& throttle);
    virtual ~ThrottleEditor() = default;

    void AttachView(ThrottleEditorView__& view);
    void DetachView(ThrottleEditorView__& view);
    void UpdateViews();

    const ThrottleRuleMap& GetRules() const { return rules_; }
    int NewRuleId();
    // A rule of 0 messages per hour under a new id.
    std::unique_ptr<ThrottleRuleEditor> AddRule();
    std::unique_ptr<ThrottleRuleEditor> EditRule(int ruleId);
    void DeleteRule(int ruleId);
    void SetRule(int ruleId, const JobDaemon::ThrottleRule& rule) override;

    // Replaces the stored rules of the account: the id it has now, which for a new account is
    // the one it received when saved. Never writes under the empty id.
    void Commit(const std::string& accountId);

private:
    std::string accountId_;
    JobDaemon::DeliveryThrottle& throttle_;
    ThrottleRuleMap rules_;
    std::vector<ThrottleEditorView__*> views_;
    std::mt19937 random_{std::random_device{}()};
};
