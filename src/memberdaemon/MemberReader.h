// The small read-only view of one member that predicates over members receive: the follow-up
// scheduler selects members by their follow-up state through it without loading whole records.
// A reader is valid only during the call of the predicate.
#pragma once

#include <functional>
#include <string>

namespace MemberDaemon {

struct MemberReader {
    virtual ~MemberReader() = default;
    virtual std::string GetCurrentFollowUpId() = 0;
    virtual bool IsFollowUpStopped() = 0;
};

using MemberPredicate = std::function<bool(MemberReader&)>;

} // namespace MemberDaemon
