// The rule book of one list's follow-up sequence. Each member walks through the sequence on its
// own: the first follow-up falls due its delay (minutes) after the member subscribed, each
// further one its delay after the previous one was sent, or after the moment a failed one was
// queued. The schedule answers which follow-up comes next, when it is due and whether it is due
// now, and moves a member's follow-up state when a follow-up is queued and when the user
// repositions or restarts the member.
//
// The schedule keeps nothing but its own copy of the follow-ups: all state lives in the member
// record, changed in memory only; the caller decides when the record is written. "Now" is the
// process clock (utility/time/Clock.h). No lock: one thread at a time.
//
// A member leaves the sequence for good (until repositioned or restarted by hand) when its
// current follow-up is the last one, when it is stopped, or when its current follow-up no longer
// exists.
#pragma once

#include "fupdaemon/FollowUpStatus.h"
#include "fupdaemon/FupDispatcher.h"

#include "datalayer/CFollowUp.h"
#include "memberdaemon/MemberRecord.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <optional>
#include <string>
#include <vector>

namespace FupDaemon {

class FollowUpSchedule : public FupDispatcher {
public:
    // No follow-ups.
    FollowUpSchedule();
    explicit FollowUpSchedule(std::vector<DataLayer::CFollowUpInMem> followUps);
    // The live follow-ups of the table, in order.
    explicit FollowUpSchedule(const DataLayer::CFollowUps& records);

    bool IsEmpty() const override;
    bool CanFollowUp(bool stopped, const std::string& currentFollowUpKey) const override;
    // Inactive members are never due; a due time equal to now is due.
    bool Dispatch(MemberDaemon::MemberRecord& member, FupSender& sender,
                  std::string& followUpName) override;
    // Repositioned: the index of the follow-up before the chosen one.
    std::optional<int> GetPlace(const MemberDaemon::MemberRecord& member) const override;

    // The follow-up the member receives next (or is queued for); "(none)" when there is none.
    std::string GetNextFollowUpName(const MemberDaemon::MemberRecord& member) const;
    // The follow-up whose key the member's last sent key is; "(none)" when none has it.
    std::string GetLastSentFollowUpName(const MemberDaemon::MemberRecord& member) const;
    // Reference time plus the next follow-up's delay; not-a-date-time when there is none.
    boost::posix_time::ptime GetDueTime(const MemberDaemon::MemberRecord& member) const;
    std::vector<std::string> GetFollowUpNames() const;

    // "(none)" stops the member's follow-ups. Any other name makes that follow-up the member's
    // next one (clearing the stopped flag) unless it is the one already queued; a name that
    // matches no follow-up raises CZqkException "Invalid follow-up name." and changes nothing.
    // Names are matched exactly; with two equal names the first counts.
    void SetNextFollowUp(const std::string& followUpName, MemberDaemon::MemberRecord& member) const;
    // Back to the start of the sequence; the stopped flag and the last sent follow-up stay.
    void Restart(MemberDaemon::MemberRecord& member) const;

private:
    int FindByKey(const std::string& key) const;
    int FindByName(const std::string& name) const;
    int GetIndexAfterCurrent(const MemberDaemon::MemberRecord& member) const;
    int GetNextIndex(const MemberDaemon::MemberRecord& member) const;
    // Queues the member for the follow-up after its current one; false when there is none.
    bool Advance(MemberDaemon::MemberRecord& member, DataLayer::CFollowUpInMem& entry) const;
    std::string NameAt(int index) const;

    std::vector<DataLayer::CFollowUpInMem> followUps_;
};

} // namespace FupDaemon
