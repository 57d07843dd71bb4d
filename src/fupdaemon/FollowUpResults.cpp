/*
 * Books a send result on a member record in memory, touching the current position only when the
 * keys match.
 */
#include "fupdaemon/FollowUpResults.h"

#include "fupdaemon/FollowUpStatus.h"

#include "utility/time/Clock.h"

namespace FupDaemon {

void OnFollowUpSent(const std::string& followUpKey, MemberDaemon::MemberRecord& member)
{
    boost::posix_time::ptime now = Clock::Instance().Now();
    // With the member now at B, a late result for A changes only the last sent fields, so B's
    // state and time stay.
    if (followUpKey == member.GetCurrentFollowUpId()) {
        member.SetCurrentFollowUpStatus(static_cast<std::int32_t>(FollowUpStatus::Sent));
        member.SetCurrentFollowUpAt(now);
    }
    member.SetLastSentFollowUpId(followUpKey);
    member.SetLastSentFollowUpAt(now);
}

void OnFollowUpFailed(const std::string& followUpKey, MemberDaemon::MemberRecord& member)
{
    if (followUpKey == member.GetCurrentFollowUpId())
        member.SetCurrentFollowUpStatus(static_cast<std::int32_t>(FollowUpStatus::Failed));
}

} // namespace FupDaemon
