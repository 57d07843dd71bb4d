// The part of a member's follow-up state that dispatching changes: its current follow-up, where
// it stands with it, and since when. Copied out of a record and back into one.
#pragma once

#include "memberdaemon/MemberRecord.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>
#include <string>

namespace FupDaemon {

struct FollowUpPosition {
    std::string key;
    std::int32_t status = 0;
    boost::posix_time::ptime at;

    static FollowUpPosition Of(const MemberDaemon::MemberRecord& member)
    {
        return {member.GetCurrentFollowUpId(), member.GetCurrentFollowUpStatus(),
                member.GetCurrentFollowUpAt()};
    }
    void ApplyTo(MemberDaemon::MemberRecord& member) const
    {
        member.SetCurrentFollowUpId(key);
        member.SetCurrentFollowUpStatus(status);
        member.SetCurrentFollowUpAt(at);
    }
    bool operator==(const FollowUpPosition& other) const = default;
};

} // namespace FupDaemon
