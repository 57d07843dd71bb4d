/*
 * Answers the member pages by passing nearly every call to one schedule held by value, which works
 * on the record handed in. SetFollowUps has to run first: until then the names of the next and
 * last sent follow-up are "(none)".
 */
#include "fupdaemon/FollowUpInfo.h"

namespace FupDaemon {

void FollowUpInfoImpl::SetFollowUps(const std::vector<DataLayer::CFollowUpInMem>& followUps)
{
    schedule_ = FollowUpSchedule(followUps);
}

std::string FollowUpInfoImpl::GetNextFollowUpName(const MemberDaemon::MemberRecord& member)
{
    return schedule_.GetNextFollowUpName(member);
}

void FollowUpInfoImpl::SetNextFollowUp(const std::string& followUpName,
                                       MemberDaemon::MemberRecord& member)
{
    schedule_.SetNextFollowUp(followUpName, member);
}

void FollowUpInfoImpl::Restart(MemberDaemon::MemberRecord& member)
{
    schedule_.Restart(member);
}

std::string FollowUpInfoImpl::GetLastSentFollowUpName(const MemberDaemon::MemberRecord& member)
{
    return schedule_.GetLastSentFollowUpName(member);
}

boost::posix_time::ptime
FollowUpInfoImpl::GetLastSentFollowUpAt(const MemberDaemon::MemberRecord& member)
{
    // Read from the record, not the schedule, so the time remains even when that follow-up has
    // left the list.
    return member.GetLastSentFollowUpAt();
}

std::string FollowUpInfoImpl::NoneText()
{
    return NoneFollowUpText();
}

std::vector<std::string> FollowUpInfoImpl::GetFollowUpNames()
{
    return schedule_.GetFollowUpNames();
}

} // namespace FupDaemon
