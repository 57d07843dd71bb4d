/*
 * Translates between a broadcast target, which holds list GUIDs and typed conditions, and the
 * names and text rows a dialog can show. Setters clear their part of the private copy and rebuild
 * it from what they are given, so each call replaces the earlier choice. The caller's target is
 * not changed; the result is fetched with GetTarget.
 */
#include "editors/BroadcastTargetRecipientModel.h"

#include "datalayer/CMailingList.h"
#include "memberdaemon/SqliteMemberMapper.h"

#include <mutex>
#include <optional>

using MemberDaemon::ComparisonOperator;
using MemberDaemon::MemberRecordFilterField;

namespace {

// Holds the store's lock for the whole search, so count and indexes stay consistent. Deleted lists
// are passed over, so a live list that reuses a deleted one's name is found.
std::optional<std::string> FindLiveListGuid(const DataLayer::CMailingLists& lists,
                                            const std::string& name)
{
    std::lock_guard lock(lists.GetMutex());
    for (int index = 0; index < lists.GetCount(); ++index) {
        const DataLayer::CMailingList list = lists.GetAt(index);
        if (!list.IsDeleted() && list.GetName() == name)
            return list.GetGuid();
    }
    return std::nullopt;
}

} // namespace

// Whether the target is new is settled here once: choosing lists later does not stop GetFilters
// from offering the active-members row.
BroadcastTargetRecipientModel::BroadcastTargetRecipientModel(
    const DeliveryDaemon::BroadcastTarget& target, const DataLayer::CMailingLists& lists)
    : target_(target), lists_(lists),
      isNew_(target.GetListGuids().empty() && target.GetFilter().GetConditions().empty())
{
}

FilterRow BroadcastTargetRecipientModel::ActiveMembersRow()
{
    // These texts come back through SetFilters, so they must stay names that the FromName lookups
    // accept.
    return {"Active", "equal to", "1"};
}

std::vector<std::string> BroadcastTargetRecipientModel::GetMailingLists()
{
    std::vector<std::string> names;
    std::lock_guard lock(lists_.GetMutex());
    for (int index = 0; index < lists_.GetCount(); ++index) {
        const DataLayer::CMailingList list = lists_.GetAt(index);
        if (!list.IsDeleted() && list.HasMembers())
            names.push_back(list.GetName());
    }
    return names;
}

std::vector<std::string> BroadcastTargetRecipientModel::GetSelectedMailingLists()
{
    return target_.GetExistingListNames(lists_);
}

// An empty selection leaves the target without lists.
void BroadcastTargetRecipientModel::SetSelectedMailingLists(const std::vector<std::string>& names)
{
    target_.ClearLists();
    for (const std::string& name : names) {
        if (std::optional<std::string> guid = FindLiveListGuid(lists_, name))
            target_.AddList(*guid);
    }
}

std::vector<FilterRow> BroadcastTargetRecipientModel::GetFilters()
{
    const auto& conditions = target_.GetFilter().GetConditions();
    // The offered row is only shown, not stored: it becomes a condition when it is passed to
    // SetFilters.
    if (isNew_ && conditions.empty())
        return {ActiveMembersRow()};
    std::vector<FilterRow> rows;
    for (const MemberDaemon::MemberRecordFilter::Condition& condition : conditions) {
        rows.push_back({condition.get<0>().GetDataFieldName(), condition.get<1>().GetDisplayName(),
                        condition.get<2>()});
    }
    return rows;
}

void BroadcastTargetRecipientModel::SetFilters(const std::vector<FilterRow>& rows)
{
    target_.ClearFilter();
    for (const FilterRow& row : rows) {
        // Rows left on the "no field" entry are dropped before the operator lookup, so their
        // comparison text is not looked at.
        if (row.field == kNoFilterField)
            continue;
        const ComparisonOperator comparison = ComparisonOperator::FromName(row.comparison);
        target_.AddCondition(MemberRecordFilterField::FromName(row.field), comparison, row.value);
    }
}

std::vector<std::string> BroadcastTargetRecipientModel::GetFilterFields()
{
    // The "no field" entry comes first, the same value SetFilters skips.
    std::vector<std::string> names{kNoFilterField};
    const auto& mapper = lists_.GetMemberMapper();
    // Without a member mapper there are no custom names to add, and the standard fields are still
    // offered.
    const std::vector<std::string> custom =
        mapper ? mapper->GetCustomFieldNames() : std::vector<std::string>{};
    for (const MemberRecordFilterField& field : MemberRecordFilterField::GetAll(custom))
        names.push_back(field.GetDataFieldName());
    return names;
}

std::vector<std::string> BroadcastTargetRecipientModel::GetFilterOperators()
{
    std::vector<std::string> names;
    for (const ComparisonOperator& comparison : ComparisonOperator::GetAll())
        names.push_back(comparison.GetDisplayName());
    return names;
}
