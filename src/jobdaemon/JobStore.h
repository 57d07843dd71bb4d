// The job store as the rest of the program sees it: the job manager over "jobs.db3" in a folder,
// behind the interface through which message delivery composes jobs (DeliveryDaemon::IJobStore,
// with its job handles and a factory of private stores that never send) and the one through which
// the job store updater keeps pending mail in step with the data (JobStoreUpdater::
// ITargetJobStore). The engine context's job store slot holds one (RegisterJobStore), which also
// keeps the live report's snapshots across a restart in "LiveReport.snapshots" beside the
// database.
//
// Errors of the job manager reach the caller unchanged, except in DeleteJobOfTemplate. No lock
// of its own: each thread works on its own connection (JobManager.h).
#pragma once

#include "engine/JobStoreUpdater.h"
#include "jobdaemon/JobManagerStore.h"
#include "jobdaemon/MessengerJobStore.h"

#include <filesystem>
#include <memory>
#include <string>

class JobStore : public JobDaemon::JobManagerStore,
                 public DeliveryDaemon::IJobStore,
                 public JobStoreUpdater::ITargetJobStore {
public:
    class Job;
    class Factory;

    // The job manager on "jobs.db3" in the folder, reading templates from the source and handing
    // messages to the queue; both must outlive the store.
    JobStore(const std::filesystem::path& folder, JobDaemon::ITemplateSource& templateSource,
             JobDaemon::IQueue& queue);

    // DeliveryDaemon::IJobStore. Jobs are made without a name.
    std::unique_ptr<DeliveryDaemon::IJob> FindJobByTemplateUri(const std::string& uri) override;
    std::unique_ptr<DeliveryDaemon::IJob> CreateRegularJob(const std::string& uri) override;
    std::unique_ptr<DeliveryDaemon::IJob> CreateTemporaryJob(const std::string& uri) override;
    // The job must be one of a JobStore's (std::bad_cast otherwise).
    std::unique_ptr<DeliveryDaemon::IJob> CopyJob(DeliveryDaemon::IJob& job) override;
    // Both faces (the engine context's close too): the job manager's connections go.
    void Close() override;
    void DeleteAll() override;
    // The other store must be a JobStore (std::bad_cast otherwise).
    void MergeFrom(DeliveryDaemon::IJobStore& other, const Progress& progress) override;
    DeliveryDaemon::IJobStoreFactory& GetFactory() override;

    // JobStoreUpdater::ITargetJobStore.
    void DeleteJobOfTemplate(const std::string& templateUri) override;
    void DeleteJobsOfSourceList(const std::string& listGuid,
                                const JobStoreUpdater::MembershipTest& isMember,
                                const JobStoreUpdater::ProgressFunction& progress) override;
    void RemoveUnsentRecipients(const JobStoreUpdater::AddressesByList& addresses,
                                const JobStoreUpdater::MembershipTest& isMember,
                                const JobStoreUpdater::ProgressFunction& progress) override;
    void RemoveUnsentRecipientsEverywhere(const std::string& address) override;
    void RenameJobOfTemplate(const std::string& templateUri, const std::string& name) override;
    void TouchJobOfTemplate(const std::string& templateUri) override;

    // The engine context's reopen, and a reopen on "jobs.db3" of another folder; the folder of
    // the live report's file stays.
    using JobManagerStore::Reopen;
    void Reopen(const std::filesystem::path& folder);
    // Every job that sends through the old account sends through the new one in its place; the
    // other jobs are not written.
    void ReplaceOutAccountId(const std::string& oldId, const std::string& newId);
    // Collects the live report anew on its thread and waits for it (at start-up).
    void StartLiveReport();
    // The snapshots saved at the last exit, in place of a collection; false when there are none.
    bool LoadLiveReportSnapshots();
    // At exit: once a running collection has ended, the snapshots go to the file.
    void SaveLiveReportSnapshots();

private:
    // A job that other lists share as well loses this list and its own unsent recipients.
    void DetachListFromJob(std::int64_t jobId, const std::string& listGuid,
                           const JobStoreUpdater::MembershipTest& isMember);
    std::filesystem::path LiveReportFile() const;

    std::filesystem::path folder_;
};

// A job of a JobStore as message delivery handles it. Deleting it leaves the job in the store.
class JobStore::Job : public DeliveryDaemon::IJob {
public:
    explicit Job(std::unique_ptr<JobDaemon::Job> job);

    std::int64_t GetId() override;
    void AddRecipient(const std::string& email, const std::string& name,
                      const std::string& variables, bool priority) override;
    bool ContainsEmail(const std::string& email) override;
    std::vector<std::int64_t> GetRecipientIds() override;
    std::string GetRecipientEmail(std::int64_t recipientId) override;
    CMessage ComposeRecipientMessage(std::int64_t recipientId) override;
    std::string GetTemplateUri() override;
    void SetOutAccountIds(const StringList& accountIds) override;
    void SetSourceListGuids(const StringList& listGuids) override;
    void SetName(const std::string& name) override;
    void SetReturnPath(const std::string& returnPath) override;
    void Save() override;
    std::string GetName();

    JobDaemon::Job& GetJob() { return *job_; }

private:
    // The Internal error when the job holds no recipient of that id.
    std::unique_ptr<JobDaemon::Recipient> GetRecipient(std::int64_t recipientId);

    std::unique_ptr<JobDaemon::Job> job_;
};

// Makes private job stores: a store in the given folder over the given template store, whose
// queue takes nothing, so nothing is ever sent from it. One for the process, made on first use.
class JobStore::Factory : public DeliveryDaemon::IJobStoreFactory {
public:
    // The queue of every private store: it takes no message and has none.
    class DummyOutgoingMailQueue;

    static Factory& Instance();

    // The template store must also be a JobDaemon::ITemplateSource (std::bad_cast otherwise).
    std::unique_ptr<DeliveryDaemon::IJobStore>
    Create(const std::filesystem::path& folder,
           DeliveryDaemon::ITemplateStore& templateStore) override;
};
