/*
 * Decides, member by member, whether a walk over a list may send to this row or has already served
 * its mailbox through an earlier one.
 */
#include "deliverydaemon/OneCopyPerMailbox.h"

#include "utility/log/Log.h"

#include <optional>
#include <utility>

namespace DeliveryDaemon {

OneCopyPerMailbox::OneCopyPerMailbox(MemberDaemon::MemberRecordCollection& members,
                                     std::string listName)
    : mailboxes_(members.FindRepeatedMailboxes()), listName_(std::move(listName))
{
}

bool OneCopyPerMailbox::Passes(const MemberDaemon::MemberRecord& member)
{
    // Take also records the claim, so ask only for a member that is otherwise wanted, and once per
    // walk.
    const std::optional<std::int32_t> earlier = mailboxes_.Take(member.GetId());
    if (!earlier)
        return true;
    WriteLog(LogLevel::Info,
             "Member %d (%s) of \"%s\" is passed over: its mailbox already got the copy through "
             "member %d.\n",
             member.GetId(), member.GetEmail().c_str(), listName_.c_str(), *earlier);
    return false;
}

} // namespace DeliveryDaemon
