// One broadcast ("Message to subscribers") as the broadcast editor hands it to the scheduler:
// its stored message template, its target, the accounts and return path of its job, and when it
// falls due (local time, whole seconds).
#pragma once

#include "deliverydaemon/BroadcastTarget.h"
#include "utility/text/StringList.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>
#include <string>

namespace DeliveryDaemon {

class ScheduledBroadcast {
public:
    ScheduledBroadcast(std::string templateUri, BroadcastTarget target, StringList outAccountIds,
                       std::string returnPath, boost::posix_time::ptime dispatchTime);

    const std::string& GetTemplateUri() const { return templateUri_; }
    const BroadcastTarget& GetTarget() const { return target_; }
    const StringList& GetOutAccountIds() const { return outAccountIds_; }
    const std::string& GetReturnPath() const { return returnPath_; }
    boost::posix_time::ptime GetDispatchTime() const { return dispatchTime_; }

    // The dispatch time is later than the process clock's now.
    bool IsInFuture() const;
    // "Message to subscribers scheduled for 2024-05-07 09:30:00" while in the future, then
    // "Message to subscribers": the job shows when it will go until it goes.
    std::string GetJobName() const;

private:
    std::string templateUri_;
    BroadcastTarget target_;
    StringList outAccountIds_;
    std::string returnPath_;
    boost::posix_time::ptime dispatchTime_;
};

// A broadcast as read back from the schedule, with the id of its row.
struct ScheduledBroadcastRecord {
    std::int64_t id;
    ScheduledBroadcast broadcast;
};

} // namespace DeliveryDaemon
