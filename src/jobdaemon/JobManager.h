// The job store as one object: it builds and owns the jobs database's mapper, the delivery
// throttle, the outgoing scheduler, the live report and the signal hub, opens, closes and deletes
// the database, and forwards the job and recipient operations. Operations that rewrite
// recipients wholesale first write the send results still journalled, so that they see every
// recipient on its current line and no late result lands on a recipient they reset.
//
// No lock of its own: each calling thread works on its own connection, writers queue for the
// file, and the journal has its own locks. Errors of the parts reach the caller unchanged.
#pragma once

#include "engine/JobTemplateSource.h"
#include "engine/OutgoingQueue.h"
#include "jobdaemon/DeliveryThrottle.h"
#include "jobdaemon/Job.h"
#include "jobdaemon/JobMapper.h"
#include "jobdaemon/Recipient.h"
#include "jobdaemon/Signals.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace JobDaemon {

class LiveReport;

class JobManager {
public:
    using ProgressFunction = JobMapper::ProgressFunction;

    // Opens the database (bringing its schema up to date) with the throttle's tables; fails as
    // the mapper does, for example on a file of a later version.
    JobManager(const std::filesystem::path& path, ITemplateSource& templateSource, IQueue& queue);
    ~JobManager();
    JobManager(const JobManager&) = delete;
    JobManager& operator=(const JobManager&) = delete;

    void Open(const std::filesystem::path& path);
    // Releases the journal and every connection; the next operation opens a new connection.
    void Close();
    // Deletes the database with its throttle rules and deliveries, and the journal; AllJobsDeleted.
    // Its tables exist again after the next Open.
    void DeleteAll();

    std::unique_ptr<Job> CreateRegularJob(const std::string& name, const std::string& templateUri);
    std::unique_ptr<Job> CreateTemporaryJob(const std::string& name,
                                            const std::string& templateUri);
    std::unique_ptr<Job> FindJob(const std::int64_t id);
    std::unique_ptr<Job> FindJobByTemplateUri(const std::string& uri);
    // JobTemplateChanged for the job of the template, when there is one.
    void TouchJobOfTemplate(const std::string& uri);
    // The same class and fields, without recipients.
    std::unique_ptr<Job> CopyJob(Job& job);
    void ImportJobsFrom(JobManager& other, const ProgressFunction& progress);
    void DeleteJob(const std::int64_t id);
    void DeleteJobsOfSourceList(const std::string& guid, const ProgressFunction& progress);
    void ForEachJob(const JobMapper::JobFunction& function);
    void UpdateAllRecipients(const JobMapper::RecipientUpdate& update);
    // The account's replacement in every job that names it, in one transaction.
    void ReplaceOutAccount(const std::string& from, const std::string& to);

    std::unique_ptr<Recipient> FindRecipient(const std::int64_t id);
    void ResendJob(const std::int64_t jobId);
    void RetryLine(const std::int64_t jobId);
    void RemoveUnsentRecipients(const JobMapper::AddressesByList& addresses,
                                const ProgressFunction& progress,
                                const JobMapper::MembershipTest& isMember = {});
    void RemoveUnsentRecipients(const std::string& address);
    void DetachListFromJob(Job& job, const std::string& guid,
                           const std::vector<std::string>& addresses);

    // The retry policy, set by the job daemon thread before every tick.
    void SetRetryInterval(const boost::posix_time::time_duration& interval);
    void SetMaxRetryCount(int count);
    void SetSchedulerPacing(std::chrono::milliseconds unit);
    // One scheduler tick.
    void RunScheduler();
    // The messages the scheduler held back by a sending limit since the manager was made, each
    // recipient once per hold. Always true; safe from any thread.
    bool GetUnsentCount(int& count) const;
    // Run once when the store starts, before the first tick.
    void SynchronizeEnqueuedRecipients();

    Signals& GetSignals();
    LiveReport& GetLiveReport();
    DeliveryThrottle& GetDeliveryThrottle();
    // "" when the template has none or is gone.
    std::string GetTemplateSubject(const std::string& templateUri);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace JobDaemon
