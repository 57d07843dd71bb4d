// How the follow-up run sends follow-ups: one member at a time into the job of the follow-up's
// template, committed in batches. Declared here, beside the messenger that implements it and
// below the follow-up run that uses it.
#pragma once

#include "datalayer/CMessageInMem.h"
#include "jobdaemon/MessengerJobStore.h"
#include "memberdaemon/MemberRecord.h"
#include "utility/text/StringList.h"

#include <memory>
#include <string>

namespace FupDaemon {

class IMessenger {
public:
    // Adds the member to the job of the template: the open job when it is that template's (it
    // is reused), else the template's job found or made. The job takes the name "Follow-up: " +
    // `followUpName` and the given accounts, source lists and return path on every call.
    // `variables` is the list's saved merge variables. Returns the job to pass in next time; it
    // is valid until the next Commit, before which the caller saves and drops it.
    virtual std::shared_ptr<DeliveryDaemon::IJob>
    SendFollowUp(const std::string& followUpName, const DataLayer::CMessageInMem& messageTemplate,
                 const MemberDaemon::MemberRecord& member, const std::string& returnPath,
                 const std::string& variables, const StringList& sourceListGuids,
                 const StringList& accountIds, std::shared_ptr<DeliveryDaemon::IJob> openJob) = 0;
    // False when nothing can be sent to the address: it is empty or blocked.
    virtual bool CanSendTo(const std::string& address) = 0;
    virtual void Commit() = 0;

protected:
    // Never deleted through this face.
    ~IMessenger() = default;
};

} // namespace FupDaemon
