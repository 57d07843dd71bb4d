// Turns a job recipient's final send result into list bookkeeping: a follow-up sent (or given
// up) moves the member's follow-up state, and a "Send" action is booked in the action log of each
// list the job was made for when the message was that list's follow-up or the list is an
// autoresponder. Runs on the sending threads, several at once; the stores lock themselves.
#pragma once

#include "datalayer/StoreMutex.h"
#include "jobdaemon/Job.h"
#include "jobdaemon/Recipient.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CMimeHeader;
namespace DataLayer {
class CMailingList;
class CMailingLists;
}
namespace MemberDaemon {
class MemberRecord;
}

class SendResultHandler {
public:
    // The job of an id, null when it is gone (the job store's lookup).
    using JobFinder = std::function<std::unique_ptr<JobDaemon::Job>(std::int64_t jobId)>;

    SendResultHandler(JobFinder findJob, DataLayer::CMailingLists& lists);

    void OnRecipientSent(const JobDaemon::Recipient& recipient);
    void OnRecipientGaveUp(const JobDaemon::Recipient& recipient, const CMimeHeader& header,
                           const std::string& error);

private:
    using StoreHold = std::unique_lock<DataLayer::StoreMutex>;
    // Called with the store mutex held by `hold`.
    using ListStep = std::function<void(JobDaemon::Job&, const std::string& email,
                                        DataLayer::CMailingList& list, StoreHold& hold)>;
    // The follow-up daemon's own bookkeeping of a sent or failed follow-up.
    using UpdaterOperation = void (*)(const std::string& followUpKey,
                                      MemberDaemon::MemberRecord& member);
    void ForEachSourceList(const JobDaemon::Recipient& recipient, const ListStep& step);
    // Lets go of the hold while it updates the member store.
    bool UpdateFollowUpOfMember(JobDaemon::Job& job, const std::string& email,
                                UpdaterOperation operation, DataLayer::CMailingList& list,
                                StoreHold& hold);

    JobFinder findJob_;
    DataLayer::CMailingLists& lists_;
};
