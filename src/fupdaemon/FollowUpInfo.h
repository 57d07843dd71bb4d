// What the member pages of a list's property sheet ask about a member's follow-ups, over the
// follow-ups the sheet holds (so unsaved edits of the follow-up page already count): the next
// and last sent follow-up, the choices for the next one, repositioning and restarting.
#pragma once

#include "fupdaemon/FollowUpSchedule.h"

#include "datalayer/CFollowUp.h"
#include "memberdaemon/MemberRecord.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <string>
#include <vector>

namespace FupDaemon {

class FollowUpInfo {
public:
    virtual ~FollowUpInfo() = default;

    virtual std::string GetNextFollowUpName(const MemberDaemon::MemberRecord& member) = 0;
    // CZqkException "Invalid follow-up name." for a name that is neither a follow-up's nor
    // NoneText.
    virtual void SetNextFollowUp(const std::string& followUpName,
                                 MemberDaemon::MemberRecord& member) = 0;
    virtual void Restart(MemberDaemon::MemberRecord& member) = 0;
    virtual std::string GetLastSentFollowUpName(const MemberDaemon::MemberRecord& member) = 0;
    virtual boost::posix_time::ptime
    GetLastSentFollowUpAt(const MemberDaemon::MemberRecord& member) = 0;
    // "(none)".
    virtual std::string NoneText() = 0;
    virtual std::vector<std::string> GetFollowUpNames() = 0;
};

// Starts without follow-ups.
class FollowUpInfoImpl : public FollowUpInfo {
public:
    // A schedule over a copy of the follow-ups replaces the one before.
    void SetFollowUps(const std::vector<DataLayer::CFollowUpInMem>& followUps);

    std::string GetNextFollowUpName(const MemberDaemon::MemberRecord& member) override;
    void SetNextFollowUp(const std::string& followUpName,
                         MemberDaemon::MemberRecord& member) override;
    void Restart(MemberDaemon::MemberRecord& member) override;
    std::string GetLastSentFollowUpName(const MemberDaemon::MemberRecord& member) override;
    boost::posix_time::ptime
    GetLastSentFollowUpAt(const MemberDaemon::MemberRecord& member) override;
    std::string NoneText() override;
    std::vector<std::string> GetFollowUpNames() override;

private:
    FollowUpSchedule schedule_;
};

} // namespace FupDaemon
