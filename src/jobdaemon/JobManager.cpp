/*
 * Wires the parts of the job store together and passes calls on to them. Impl builds them from one
 * database path: the job mapper and the throttle's mapper work on the same file, and the scheduler
 * is given the mapper, the queue, the throttle and the signal hub. Most methods are a single
 * forward to one part, whose result or exception comes back as it is. Several that reset, remove
 * or move recipients first have the scheduler apply the recorded deliveries, and that order must
 * be kept. Open and Close handle both mappers together.
 */
#include "jobdaemon/JobManager.h"

#include "jobdaemon/LiveReport.h"
#include "jobdaemon/OutgoingMailScheduler.h"
#include "jobdaemon/SqliteDeliveryThrottleMapper.h"

namespace JobDaemon {

// Members are destroyed in the reverse order: the live report first, the signal hub last.
class JobManager::Impl {
public:
    Impl(const std::filesystem::path& path, ITemplateSource& source, IQueue& queue)
        : mapper(path, source, signals), throttleMapper(path), throttle(throttleMapper),
          scheduler(mapper, queue, throttle, signals), templateSource(source)
    {
    }

    // Must stay the first member: the mapper keeps a reference to it and already fires Opened
    // through it while it is being constructed.
    Signals signals;
    JobMapper mapper;
    SqliteDeliveryThrottleMapper throttleMapper;
    DeliveryThrottle throttle;
    OutgoingMailScheduler scheduler;
    ITemplateSource& templateSource;
    std::unique_ptr<LiveReport> liveReport; // made once the manager can serve it
};

JobManager::JobManager(const std::filesystem::path& path, ITemplateSource& templateSource,
                       IQueue& queue)
    : impl_(std::make_unique<Impl>(path, templateSource, queue))
{
    // Made here and not in Impl's constructor, because the report receives the manager itself and
    // impl_ must be set before any call through it can work.
    impl_->liveReport = std::make_unique<LiveReport>(false, *this);
}

// Defined here, where Impl and LiveReport are complete types; the unique_ptr members could not
// delete them from the header.
JobManager::~JobManager() = default;

void JobManager::Open(const std::filesystem::path& path)
{
    // The mapper goes first, so the schema is up to date before the throttle's mapper opens the
    // same file. Opened fires between the two steps.
    impl_->mapper.Open(path);
    impl_->throttleMapper.Open(path);
}

void JobManager::Close()
{
    impl_->mapper.Close();
    impl_->throttleMapper.CloseAllConnections();
}

// The throttle's connections go first, or the file could not be deleted.
void JobManager::DeleteAll()
{
    impl_->throttleMapper.CloseAllConnections();
    impl_->mapper.DeleteAll();
}

std::unique_ptr<Job> JobManager::CreateRegularJob(const std::string& name,
                                                  const std::string& templateUri)
{
    return impl_->mapper.CreateRegularJob(name, templateUri);
}

std::unique_ptr<Job> JobManager::CreateTemporaryJob(const std::string& name,
                                                    const std::string& templateUri)
{
    return impl_->mapper.CreateTemporaryJob(name, templateUri);
}

std::unique_ptr<Job> JobManager::FindJob(const std::int64_t id)
{
    return impl_->mapper.FindJob(id);
}

std::unique_ptr<Job> JobManager::FindJobByTemplateUri(const std::string& uri)
{
    return impl_->mapper.FindJobByTemplateUri(uri);
}

void JobManager::TouchJobOfTemplate(const std::string& uri)
{
    // The listener gets a job object freshly read from the database, which ends with this call; it
    // must not keep a reference to it.
    if (std::unique_ptr<Job> job = FindJobByTemplateUri(uri))
        impl_->signals.JobTemplateChanged(*job);
}

std::unique_ptr<Job> JobManager::CopyJob(Job& job)
{
    // The source's recipients are left out, so there is no progress to report and an empty
    // function is passed.
    return impl_->mapper.CopyJob(job, false, [] {});
}

void JobManager::ImportJobsFrom(JobManager& other, const ProgressFunction& progress)
{
    impl_->mapper.ImportJobsFrom(other.impl_->mapper, progress);
}

void JobManager::DeleteJob(const std::int64_t id)
{
    impl_->mapper.DeleteJob(id, false);
}

void JobManager::DeleteJobsOfSourceList(const std::string& guid, const ProgressFunction& progress)
{
    // Brings the lines up to date before the jobs of the list and their recipients are touched.
    impl_->scheduler.ApplyRecordedDeliveries();
    impl_->mapper.DeleteJobsOfSourceList(guid, progress);
}

void JobManager::ForEachJob(const JobMapper::JobFunction& function)
{
    impl_->mapper.ForEachJob(function);
}

void JobManager::UpdateAllRecipients(const JobMapper::RecipientUpdate& update)
{
    impl_->mapper.UpdateAllRecipients(update);
}

void JobManager::ReplaceOutAccount(const std::string& from, const std::string& to)
{
    // Recipients move lines with the account: journalled results must land first.
    impl_->scheduler.ApplyRecordedDeliveries();
    impl_->mapper.ReplaceOutAccount(from, to);
}

std::unique_ptr<Recipient> JobManager::FindRecipient(const std::int64_t id)
{
    return impl_->mapper.FindRecipient(id);
}

void JobManager::ResendJob(const std::int64_t jobId)
{
    // A recipient whose mail went out but whose result is only journalled still sits on an unsent
    // line. Without this step the reset would queue it again and it would get the mail twice.
    impl_->scheduler.ApplyRecordedDeliveries();
    impl_->mapper.ResendJob(jobId);
}

void JobManager::RetryLine(const std::int64_t jobId)
{
    // Only recipients on the given-up line are retried, so one whose final failure is still only
    // journalled would be missed without this step.
    impl_->scheduler.ApplyRecordedDeliveries();
    impl_->mapper.RetryLine(jobId);
}

void JobManager::RemoveUnsentRecipients(const JobMapper::AddressesByList& addresses,
                                        const ProgressFunction& progress,
                                        const JobMapper::MembershipTest& isMember)
{
    // Otherwise a recipient already sent to, but not yet moved to its sent line, would be removed
    // as unsent.
    impl_->scheduler.ApplyRecordedDeliveries();
    impl_->mapper.RemoveUnsentRecipients(addresses, progress, isMember);
}

void JobManager::RemoveUnsentRecipients(const std::string& address)
{
    impl_->scheduler.ApplyRecordedDeliveries();
    impl_->mapper.RemoveUnsentRecipients(address);
}

void JobManager::DetachListFromJob(Job& job, const std::string& guid,
                                   const std::vector<std::string>& addresses)
{
    // Same order as in RemoveUnsentRecipients: only recipients truly unsent may leave with the
    // list.
    impl_->scheduler.ApplyRecordedDeliveries();
    impl_->mapper.DetachListFromJob(job, guid, addresses);
}

void JobManager::SetRetryInterval(const boost::posix_time::time_duration& interval)
{
    impl_->scheduler.SetRetryInterval(interval);
}

void JobManager::SetMaxRetryCount(int count)
{
    impl_->scheduler.SetMaxRetryCount(count);
}

void JobManager::SetSchedulerPacing(std::chrono::milliseconds unit)
{
    impl_->scheduler.SetPacingUnit(unit);
}

void JobManager::RunScheduler()
{
    impl_->scheduler.Tick();
}

bool JobManager::GetUnsentCount(int& count) const
{
    return impl_->scheduler.GetUnsentCount(count);
}

void JobManager::SynchronizeEnqueuedRecipients()
{
    impl_->scheduler.SynchronizeEnqueuedRecipients();
}

Signals& JobManager::GetSignals()
{
    return impl_->signals;
}

LiveReport& JobManager::GetLiveReport()
{
    // Set since the end of the constructor, so never null here; the reference is good as long as
    // the manager lives.
    return *impl_->liveReport;
}

DeliveryThrottle& JobManager::GetDeliveryThrottle()
{
    return impl_->throttle;
}

std::string JobManager::GetTemplateSubject(const std::string& templateUri)
{
    return impl_->templateSource.GetTemplateSubject(templateUri);
}

} // namespace JobDaemon
