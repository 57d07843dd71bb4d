/*
 * Works out a member's next follow-up from three fields of its record: current key, status and
 * time. GetIndexAfterCurrent finds the step that may be queued, GetNextIndex the one to show and
 * to time, and the two differ only for a queued member. Dispatch joins them: due time first, then
 * Advance to mark the member queued, then the sender, with the old state put back if the sender
 * declines. Nothing here writes to a store.
 */
#include "fupdaemon/FollowUpSchedule.h"

#include "utility/log/DebugTrace.h"
#include "utility/runtime/ZqkException.h"
#include "utility/time/Clock.h"
#include "utility/time/TimeFormat.h"

#include <utility>

namespace FupDaemon {

namespace {

FollowUpStatus StatusOf(const MemberDaemon::MemberRecord& member)
{
    return static_cast<FollowUpStatus>(member.GetCurrentFollowUpStatus());
}

void SetStatus(MemberDaemon::MemberRecord& member, FollowUpStatus status)
{
    member.SetCurrentFollowUpStatus(static_cast<std::int32_t>(status));
}

// The moment the next delay counts from. A member repositioned before its first follow-up has a
// status but no time yet, so it too falls back to the subscription time.
boost::posix_time::ptime GetReferenceTime(const MemberDaemon::MemberRecord& member)
{
    if (StatusOf(member) != FollowUpStatus::NotStarted &&
        !member.GetCurrentFollowUpAt().is_not_a_date_time())
        return member.GetCurrentFollowUpAt();
    return member.GetSubscribedAt();
}

} // namespace

FollowUpSchedule::FollowUpSchedule() = default;

FollowUpSchedule::FollowUpSchedule(std::vector<DataLayer::CFollowUpInMem> followUps)
    : followUps_(std::move(followUps))
{
}

FollowUpSchedule::FollowUpSchedule(const DataLayer::CFollowUps& records)
{
    DataLayer::LoadFollowUpsInMem(followUps_, records);
}

bool FollowUpSchedule::IsEmpty() const
{
    return followUps_.empty();
}

bool FollowUpSchedule::CanFollowUp(bool stopped, const std::string& currentFollowUpKey) const
{
    if (followUps_.empty() || stopped)
        return false;
    // Only a coarse test: queued members and those whose key no longer exists pass it too, and are
    // turned away in Dispatch.
    return currentFollowUpKey != followUps_.back().key;
}

int FollowUpSchedule::FindByKey(const std::string& key) const
{
    for (std::size_t index = 0; index < followUps_.size(); ++index) {
        if (followUps_[index].key == key)
            return static_cast<int>(index);
    }
    return -1;
}

int FollowUpSchedule::FindByName(const std::string& name) const
{
    for (std::size_t index = 0; index < followUps_.size(); ++index) {
        if (followUps_[index].name == name)
            return static_cast<int>(index);
    }
    return -1;
}

// Index of the follow-up that may be queued now, or -1. Queued is tested before the key is looked
// up, since a member still waiting for its result must not move on. With three follow-ups, a
// member Sent at index 1 gets 2, and one Sent at index 2 gets -1.
int FollowUpSchedule::GetIndexAfterCurrent(const MemberDaemon::MemberRecord& member) const
{
    if (member.IsFollowUpStopped())
        return -1;
    if (followUps_.empty() || StatusOf(member) == FollowUpStatus::Queued)
        return -1;
    if (StatusOf(member) == FollowUpStatus::NotStarted)
        return 0;
    int current = FindByKey(member.GetCurrentFollowUpId());
    if (current >= 0 && current + 1 < static_cast<int>(followUps_.size()))
        return current + 1;
    return -1; // the current one was the last, or it no longer exists
}

int FollowUpSchedule::GetNextIndex(const MemberDaemon::MemberRecord& member) const
{
    if (member.IsFollowUpStopped())
        return -1;
    // The queued follow-up is still the next one the member will receive.
    if (StatusOf(member) == FollowUpStatus::Queued)
        return FindByKey(member.GetCurrentFollowUpId());
    return GetIndexAfterCurrent(member);
}

boost::posix_time::ptime
FollowUpSchedule::GetDueTime(const MemberDaemon::MemberRecord& member) const
{
    boost::posix_time::ptime reference = GetReferenceTime(member);
    int index = GetNextIndex(member);
    if (index < 0 || reference.is_not_a_date_time())
        return boost::posix_time::not_a_date_time;
    // The delay is in minutes: a reference of 10:00 and a delay of 90 give 11:30.
    boost::posix_time::ptime due = reference + boost::posix_time::minutes(followUps_[index].delay);
    DebugTrace("%s - %s\n", FormatTimeIso(reference).c_str(), FormatTimeIso(due).c_str());
    return due;
}

bool FollowUpSchedule::Dispatch(MemberDaemon::MemberRecord& member, FupSender& sender,
                                std::string& followUpName)
{
    if (!member.IsActive())
        return false;
    boost::posix_time::ptime now = Clock::Instance().Now();
    // Not-a-date-time compares unordered, so an unset due time is tested for itself: never due.
    boost::posix_time::ptime due = GetDueTime(member);
    if (due.is_not_a_date_time() || now < due)
        return false;
    // Copied before Advance overwrites all three, so that a declined send can be undone below.
    const std::string key = member.GetCurrentFollowUpId();
    const std::int32_t status = member.GetCurrentFollowUpStatus();
    const boost::posix_time::ptime at = member.GetCurrentFollowUpAt();
    DataLayer::CFollowUpInMem entry;
    // A queued member can get this far, because GetDueTime times the follow-up it is queued for.
    // Advance refuses it, which keeps the same follow-up from going out twice.
    if (!Advance(member, entry))
        return false;
    // Set before the send, so that a false result with a name tells the caller that the follow-up
    // was due but not taken.
    followUpName = entry.name;
    if (sender.Send(entry.name, entry.message, member))
        return true;
    // Marked queued, the member would wait for a send result that never comes.
    member.SetCurrentFollowUpId(key);
    member.SetCurrentFollowUpStatus(status);
    member.SetCurrentFollowUpAt(at);
    return false;
}

std::optional<int> FollowUpSchedule::GetPlace(const MemberDaemon::MemberRecord& member) const
{
    if (StatusOf(member) == FollowUpStatus::NotStarted)
        return -1;
    // An unknown key gives no place rather than -1, which would rank the member as one that has
    // not begun.
    const int current = FindByKey(member.GetCurrentFollowUpId());
    if (current < 0)
        return std::nullopt;
    return current;
}

bool FollowUpSchedule::Advance(MemberDaemon::MemberRecord& member,
                               DataLayer::CFollowUpInMem& entry) const
{
    int index = GetIndexAfterCurrent(member);
    if (index < 0 || index >= static_cast<int>(followUps_.size()))
        return false;
    entry = followUps_[index];
    // This queueing time stays as the reference if the send fails; a successful send replaces it.
    member.SetCurrentFollowUpAt(Clock::Instance().Now());
    SetStatus(member, FollowUpStatus::Queued);
    member.SetCurrentFollowUpId(entry.key);
    return true;
}

std::string FollowUpSchedule::NameAt(int index) const
{
    return index < 0 ? NoneFollowUpText() : followUps_[index].name;
}

std::string FollowUpSchedule::GetNextFollowUpName(const MemberDaemon::MemberRecord& member) const
{
    return NameAt(GetNextIndex(member));
}

std::string
FollowUpSchedule::GetLastSentFollowUpName(const MemberDaemon::MemberRecord& member) const
{
    return NameAt(FindByKey(member.GetLastSentFollowUpId()));
}

std::vector<std::string> FollowUpSchedule::GetFollowUpNames() const
{
    std::vector<std::string> names;
    names.reserve(followUps_.size());
    for (const DataLayer::CFollowUpInMem& followUp : followUps_)
        names.push_back(followUp.name);
    return names;
}

void FollowUpSchedule::SetNextFollowUp(const std::string& followUpName,
                                       MemberDaemon::MemberRecord& member) const
{
    // Tested before the lookup, so a follow-up that itself bears this text cannot be chosen by
    // name.
    if (followUpName == NoneFollowUpText()) {
        member.SetFollowUpStopped(true);
        return;
    }
    int index = FindByName(followUpName);
    if (index < 0)
        ThrowZqkException("Invalid follow-up name.", 0);
    // Both tests are needed: with the same key but status Sent, the user is asking for that
    // follow-up again, and the position has to move back.
    if (followUps_[index].key == member.GetCurrentFollowUpId() &&
        StatusOf(member) == FollowUpStatus::Queued)
        return; // already queued: nothing to move
    member.SetFollowUpStopped(false);
    if (index == 0) {
        Restart(member);
        return;
    }
    // The time stays: the chosen one falls due its delay after the current follow-up time, or
    // after the subscription when the sequence never started.
    member.SetCurrentFollowUpId(followUps_[index - 1].key);
    SetStatus(member, FollowUpStatus::Repositioned);
}

void FollowUpSchedule::Restart(MemberDaemon::MemberRecord& member) const
{
    SetStatus(member, FollowUpStatus::NotStarted);
    member.SetCurrentFollowUpAt(boost::posix_time::not_a_date_time);
    // The key has to go as well: a member that had finished would keep the last key, and
    // CanFollowUp would go on filtering it out.
    member.SetCurrentFollowUpId("");
}

} // namespace FupDaemon
