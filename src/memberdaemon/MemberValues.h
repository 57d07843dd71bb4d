// A member's values as views into texts kept elsewhere: what a packed record is read into and
// packed from, and what a new row of the members table is written from, so that an import or a
// bulk insert moves no text through a MemberRecord object. The views are valid for as long as
// the texts they point into.
#pragma once

#include "memberdaemon/MemberRecord.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace MemberDaemon {

struct MemberValues {
    std::string_view ownerId;
    std::string_view email;
    std::string_view firstName;
    std::string_view middleName;
    std::string_view lastName;
    std::string_view notes;
    std::string_view currentFollowUpId;
    std::string_view optInHeaders;
    std::string_view lastSentFollowUpId;
    boost::posix_time::ptime lastReplyAt;
    boost::posix_time::ptime subscribedAt;
    boost::posix_time::ptime currentFollowUpAt;
    boost::posix_time::ptime lastSentFollowUpAt;
    std::int32_t currentFollowUpStatus = 0;
    bool active = true;
    bool followUpStopped = false;
    bool modified = false;
    // Ascending by name, each name once, as a record keeps them.
    std::vector<std::pair<std::string_view, std::string_view>> customFields;
};

// Views of every value of the record but its id; `values` keeps the room of its custom fields.
void ViewMemberRecord(const MemberRecord& record, MemberValues& values);
// A new record with the values (id 0), modified as the values say.
std::unique_ptr<MemberRecord> MakeMemberRecord(const MemberValues& values);

} // namespace MemberDaemon
