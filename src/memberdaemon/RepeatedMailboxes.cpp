/*
 * Answers which rows share a mailbox by looking an id up in a map to its group. Ids without a
 * group count as mailboxes of their own, and only Take changes state.
 */
#include "memberdaemon/RepeatedMailboxes.h"

#include <utility>

namespace MemberDaemon {

RepeatedMailboxes::RepeatedMailboxes(std::vector<std::vector<std::int32_t>> groups)
    : groups_(std::move(groups)), takenBy_(groups_.size())
{
    for (std::size_t group = 0; group < groups_.size(); ++group) {
        for (std::int32_t id : groups_[group])
            groupOfId_.emplace(id, group);
    }
}

std::span<const std::int32_t> RepeatedMailboxes::MailboxOf(std::int32_t id) const
{
    if (groupOfId_.empty())
        return {};
    const auto found = groupOfId_.find(id);
    if (found == groupOfId_.end())
        return {};
    return groups_[found->second];
}

std::int32_t RepeatedMailboxes::FirstOf(std::int32_t id) const
{
    const std::span<const std::int32_t> mailbox = MailboxOf(id);
    return mailbox.empty() ? id : mailbox.front();
}

// For a group of 4 and 9, Take(9) returns none and records 9; Take(4) then returns 9, as does a
// second Take(9). One object therefore serves one walk.
std::optional<std::int32_t> RepeatedMailboxes::Take(std::int32_t id)
{
    if (groupOfId_.empty())
        return std::nullopt;
    const auto found = groupOfId_.find(id);
    if (found == groupOfId_.end())
        return std::nullopt;
    std::optional<std::int32_t>& taker = takenBy_[found->second];
    if (taker)
        return taker;
    taker = id;
    return std::nullopt;
}

} // namespace MemberDaemon
