// The mailboxes that one list holds in more than one row. A members file written before rows
// carried the identity of their address may hold one mailbox under several spellings, each row
// with its own values; the rows stay, and whoever sends to the list or removes a member from it
// treats them as one subscriber. Made from one read of the list's owner and identity index and
// the rows found to share one, each of which must have an address that gives it
// (SqliteMemberMapper::FindRepeatedMailboxes); a list without such rows makes an empty object,
// which answers every question without a lookup of its own worth counting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace MemberDaemon {

class RepeatedMailboxes {
public:
    RepeatedMailboxes() = default;
    // Each group: the ids of one mailbox's rows, ascending, at least two.
    explicit RepeatedMailboxes(std::vector<std::vector<std::int32_t>> groups);

    bool IsEmpty() const { return groups_.empty(); }
    // The ids of the rows of the id's mailbox, ascending, the id among them; empty when the
    // mailbox has no other row.
    std::span<const std::int32_t> MailboxOf(std::int32_t id) const;
    // The lowest id of the id's mailbox: the id itself when the mailbox has no other row.
    std::int32_t FirstOf(std::int32_t id) const;
    // For a walk that passes each mailbox on once: the id of the member that took the id's
    // mailbox earlier in the walk, or none, and then this member takes it.
    std::optional<std::int32_t> Take(std::int32_t id);

private:
    std::vector<std::vector<std::int32_t>> groups_;
    std::unordered_map<std::int32_t, std::size_t> groupOfId_;
    std::vector<std::optional<std::int32_t>> takenBy_; // by group
};

} // namespace MemberDaemon
