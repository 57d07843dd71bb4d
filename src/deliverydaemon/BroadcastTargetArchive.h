// The text form of a broadcast target: its list GUIDs and member filter as the Boost text
// archive of library version 5 that stored targets have (BroadcastTarget.h).
#pragma once

#include "memberdaemon/MemberRecordFilter.h"

#include <string>
#include <vector>

namespace DeliveryDaemon {

struct BroadcastTargetParts {
    std::vector<std::string> listGuids;
    MemberDaemon::MemberRecordFilter filter;
};

std::string WriteBroadcastTargetArchive(const BroadcastTargetParts& parts);
// Throws TextArchiveError for a text that is not such an archive, and MemberFilterError for a
// filter condition whose field or comparison this program does not know.
BroadcastTargetParts ReadBroadcastTargetArchive(const std::string& text);

} // namespace DeliveryDaemon
