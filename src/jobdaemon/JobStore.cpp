/*
 * Passes the calls of message delivery and of the engine on to the job manager held by the base
 * class, and wraps each job that comes back in a Job handle that owns it. Jobs and stores that
 * arrive through an interface are cast back to the concrete classes to reach the manager's own
 * objects. The live report calls share the manager's one report and one file path.
 */
#include "jobdaemon/JobStore.h"

#include "jobdaemon/JobManager.h"
#include "jobdaemon/LiveReport.h"

JobStore::JobStore(const std::filesystem::path& folder, JobDaemon::ITemplateSource& templateSource,
                   JobDaemon::IQueue& queue)
    : JobManagerStore(folder, templateSource, queue), folder_(folder)
{
}

std::unique_ptr<DeliveryDaemon::IJob> JobStore::FindJobByTemplateUri(const std::string& uri)
{
    std::unique_ptr<JobDaemon::Job> job = GetManager().FindJobByTemplateUri(uri);
    // An unknown URI gives null instead of a handle around an empty pointer, which would fail at
    // its first use.
    if (!job)
        return nullptr;
    return std::make_unique<Job>(std::move(job));
}

std::unique_ptr<DeliveryDaemon::IJob> JobStore::CreateRegularJob(const std::string& uri)
{
    return std::make_unique<Job>(GetManager().CreateRegularJob("", uri));
}

std::unique_ptr<DeliveryDaemon::IJob> JobStore::CreateTemporaryJob(const std::string& uri)
{
    return std::make_unique<Job>(GetManager().CreateTemporaryJob("", uri));
}

std::unique_ptr<DeliveryDaemon::IJob> JobStore::CopyJob(DeliveryDaemon::IJob& job)
{
    return std::make_unique<Job>(GetManager().CopyJob(dynamic_cast<Job&>(job).GetJob()));
}

void JobStore::Close()
{
    JobManagerStore::Close();
}

void JobStore::DeleteAll()
{
    GetManager().DeleteAll();
}

void JobStore::MergeFrom(DeliveryDaemon::IJobStore& other, const Progress& progress)
{
    // An empty callback is replaced by one that does nothing, so the import is handed a callable
    // in either case.
    GetManager().ImportJobsFrom(
        dynamic_cast<JobStore&>(other).GetManager(), progress ? progress : [] {});
}

DeliveryDaemon::IJobStoreFactory& JobStore::GetFactory()
{
    return Factory::Instance();
}

void JobStore::Reopen(const std::filesystem::path& folder)
{
    GetManager().Open(folder / "jobs.db3");
}

void JobStore::ReplaceOutAccountId(const std::string& oldId, const std::string& newId)
{
    GetManager().ForEachJob([&](JobDaemon::Job& job) {
        // This list is a local object: a replaced id reaches the job only through
        // SetOutAccountIds, and Save follows only when Replace reported a change.
        StringList accountIds = job.GetOutAccountIds();
        if (!accountIds.Replace(oldId, newId))
            return;
        job.SetOutAccountIds(accountIds);
        job.Save();
    });
}

void JobStore::StartLiveReport()
{
    JobDaemon::LiveReport& report = GetManager().GetLiveReport();
    report.StartCollectSnapshotsThread();
    report.WaitForInitializeThread();
}

bool JobStore::LoadLiveReportSnapshots()
{
    return GetManager().GetLiveReport().LoadSnapshotsFromFile(LiveReportFile());
}

void JobStore::SaveLiveReportSnapshots()
{
    JobDaemon::LiveReport& report = GetManager().GetLiveReport();
    report.WaitForInitializeThread();
    report.SaveSnapshotsToFile(LiveReportFile());
}

std::filesystem::path JobStore::LiveReportFile() const
{
    return folder_ / "LiveReport.snapshots";
}
