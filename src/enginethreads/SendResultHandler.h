// Turns a job recipient's final send result into list bookkeeping: a follow-up sent (or given
// up) moves the member's follow-up state, and a "Send" action is booked in the action log of each
// list the job was made for when the message was that list's follow-up or the list is an
// autoresponder. Runs on the sending threads, several at once; the stores lock themselves.
//
// What it needs of a job (name, template, source lists) is kept for up to a second, so that a
// broadcast does not read the jobs database once more for every message: a change made in this
// process is announced through ForgetJob / ForgetAllJobs, one made by another process is seen
// within the second.
#pragma once

#include "datalayer/StoreMutex.h"
#include "jobdaemon/Job.h"
#include "jobdaemon/Recipient.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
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

    // The job's facts are read again at its next result.
    void ForgetJob(std::int64_t jobId);
    void ForgetAllJobs();

private:
    struct JobFacts {
        std::string name;
        std::string templateUri;
        StringList sourceListGuids;
        std::chrono::steady_clock::time_point readAt;
    };
    static constexpr std::chrono::seconds kJobFactsLifetime{1};
    using StoreHold = std::unique_lock<DataLayer::StoreMutex>;
    // Called with the store mutex held by `hold`.
    using ListStep = std::function<void(const JobFacts&, const std::string& email,
                                        DataLayer::CMailingList& list, StoreHold& hold)>;
    // The follow-up daemon's own bookkeeping of a sent or failed follow-up.
    using UpdaterOperation = void (*)(const std::string& followUpKey,
                                      MemberDaemon::MemberRecord& member);
    void ForEachSourceList(const JobDaemon::Recipient& recipient, const ListStep& step);
    // The job's facts as kept, or as read now; null when the job is gone.
    std::shared_ptr<const JobFacts> GetJobFacts(std::int64_t jobId);
    // Lets go of the hold while it updates the member store.
    bool UpdateFollowUpOfMember(const JobFacts& job, const std::string& email,
                                UpdaterOperation operation, DataLayer::CMailingList& list,
                                StoreHold& hold);

    JobFinder findJob_;
    std::mutex jobsMutex_; // guards jobs_ and jobsGeneration_
    std::map<std::int64_t, std::shared_ptr<const JobFacts>> jobs_;
    std::uint64_t jobsGeneration_ = 0; // counts the forgets: a read begun before is not kept
    DataLayer::CMailingLists& lists_;
};
