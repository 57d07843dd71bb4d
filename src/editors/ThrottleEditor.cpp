/*
 * Edits sending limits on two levels over a map held in memory. A rule editor works on its own
 * copy of one rule's two numbers and hands the result to its host, the list editor, which puts it
 * under the rule's id and refreshes its views. The rule editor keeps a reference to that host, so
 * the list editor must outlive it.
 */
#include "editors/ThrottleEditor.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

template <typename View> void Detach(std::vector<View*>& views, View& view)
{
    const auto found = std::find(views.begin(), views.end(), &view);
    if (found != views.end())
        views.erase(found);
}

} // namespace

ThrottleRuleEditor::ThrottleRuleEditor(int ruleId, const JobDaemon::ThrottleRule& rule, Host& host)
    : maxDeliveryCount_(rule.GetMaxDeliveryCount()), timeUnitMinutes_(rule.GetTimeUnitMinutes()),
      ruleId_(ruleId), host_(host)
{
}

void ThrottleRuleEditor::AttachView(ThrottleRuleEditorView__& view)
{
    views_.push_back(&view);
}

void ThrottleRuleEditor::DetachView(ThrottleRuleEditorView__& view)
{
    Detach(views_, view);
}

void ThrottleRuleEditor::UpdateViews()
{
    for (auto* view : views_)
        view->SetRule(maxDeliveryCount_, timeUnitMinutes_);
}

bool ThrottleRuleEditor::Apply()
{
    // Views are asked in attachment order and the first refusal ends the call with nothing stored.
    // A rule from AddRule starts at 0, so it comes through here if its count is left alone.
    if (maxDeliveryCount_ < 1)
        for (auto* view : views_)
            if (!view->MaxDeliveryCountInvalid())
                return false;
    host_.SetRule(ruleId_, JobDaemon::ThrottleRule(maxDeliveryCount_, timeUnitMinutes_));
    return true;
}

ThrottleEditor::ThrottleEditor(const std::string& accountId, JobDaemon::DeliveryThrottle& throttle)
    : accountId_(accountId), throttle_(throttle)
{
    if (accountId_.empty())
        return;
    // The size before the insertion serves as the id, so three stored rules become 0, 1 and 2.
    for (const auto& rule : throttle_.GetRules(accountId_))
        rules_.emplace(static_cast<int>(rules_.size()), rule);
}

void ThrottleEditor::AttachView(ThrottleEditorView__& view)
{
    views_.push_back(&view);
}

void ThrottleEditor::DetachView(ThrottleEditorView__& view)
{
    Detach(views_, view);
}

void ThrottleEditor::UpdateViews()
{
    for (auto* view : views_)
        view->SetRules(rules_);
}

int ThrottleEditor::NewRuleId()
{
    std::uniform_int_distribution<int> draw(0, std::numeric_limits<int>::max());
    int id = draw(random_);
    // The id is not reserved: it enters the map only when the rule editor applies its rule.
    while (rules_.contains(id))
        id = draw(random_);
    return id;
}

std::unique_ptr<ThrottleRuleEditor> ThrottleEditor::AddRule()
{
    return std::make_unique<ThrottleRuleEditor>(NewRuleId(), JobDaemon::ThrottleRule(0, 60), *this);
}

std::unique_ptr<ThrottleRuleEditor> ThrottleEditor::EditRule(int ruleId)
{
    // An unknown id makes at() throw std::out_of_range.
    return std::make_unique<ThrottleRuleEditor>(ruleId, rules_.at(ruleId), *this);
}

void ThrottleEditor::DeleteRule(int ruleId)
{
    rules_.erase(ruleId);
    UpdateViews();
}

void ThrottleEditor::SetRule(int ruleId, const JobDaemon::ThrottleRule& rule)
{
    // Adds or replaces, so a rule deleted while its editor is open comes back when that editor
    // applies it.
    rules_.insert_or_assign(ruleId, rule);
    UpdateViews();
}

void ThrottleEditor::Commit(const std::string& accountId)
{
    if (accountId.empty())
        throw std::logic_error("Sending limits of an account that was never saved");
    accountId_ = accountId;
    std::vector<JobDaemon::ThrottleRule> rules;
    for (const auto& [id, rule] : rules_)
        rules.push_back(rule);
    // An empty set is passed on too, so that deleting every rule reaches the store.
    throttle_.SetRules(accountId_, rules);
}
