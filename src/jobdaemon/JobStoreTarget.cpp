// The job store's side of the job store updater: what happens to pending mail when the data it
// was made from changes.
#include "jobdaemon/JobStore.h"

#include "jobdaemon/JobManager.h"
#include "utility/log/Log.h"
#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <exception>
#include <set>
#include <vector>

namespace {

bool Names(const StringList& guids, const std::string& guid)
{
    const std::vector<std::string>& items = guids.Items();
    return std::find(items.begin(), items.end(), guid) != items.end();
}

} // namespace

// The template is gone whatever happens here; a job left behind sends nothing (its template
// cannot be read) and its failure is logged where it is sent.
void JobStore::DeleteJobOfTemplate(const std::string& templateUri)
{
    try {
        if (std::unique_ptr<JobDaemon::Job> job = GetManager().FindJobByTemplateUri(templateUri))
            GetManager().DeleteJob(job->GetId());
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Error, "The job of the deleted message %s could not be deleted: %s",
                 templateUri.c_str(), ExceptionErrorText(&error).c_str());
    }
}

// A broadcast to several lists is one job for all of them: deleting one of the lists must not
// take the others' mail away. Such jobs lose this list first, one job per transaction, and then
// the jobs that name it still, made for this list alone, go in one. A kill -9 in between leaves
// each job detached or as it was, and the list itself (deleted only after this returns) in
// place: deleting it again finishes the work.
void JobStore::DeleteJobsOfSourceList(const std::string& listGuid,
                                      const JobStoreUpdater::MembershipTest& isMember,
                                      const JobStoreUpdater::ProgressFunction& progress)
{
    std::vector<std::int64_t> shared;
    GetManager().ForEachJob([&](JobDaemon::Job& job) {
        const StringList sources = job.GetSourceListGuids();
        if (Names(sources, listGuid) && sources.Count() > 1)
            shared.push_back(job.GetId());
    });
    for (std::int64_t jobId : shared) {
        DetachListFromJob(jobId, listGuid, isMember);
        if (progress)
            progress();
    }
    GetManager().DeleteJobsOfSourceList(
        listGuid, progress ? progress : [] {});
}

// The list's own recipients are the unsent ones that are members of this list and of none of the
// job's other lists; recipients that are no member of it (typed addresses, or members removed
// before) stay with the job.
void JobStore::DetachListFromJob(std::int64_t jobId, const std::string& listGuid,
                                 const JobStoreUpdater::MembershipTest& isMember)
{
    std::unique_ptr<JobDaemon::Job> job = GetManager().FindJob(jobId);
    if (!job)
        return;
    const StringList sources = job->GetSourceListGuids();
    std::vector<std::string> others;
    for (const std::string& guid : sources.Items()) {
        if (guid != listGuid)
            others.push_back(guid);
    }
    std::set<std::string> own;
    if (isMember) {
        job->ForEachRecipient([&](JobDaemon::Recipient& recipient) {
            const std::string& email = recipient.GetEmail();
            if (recipient.IsSent() || own.count(email) != 0 || !isMember(listGuid, email))
                return;
            if (std::none_of(others.begin(), others.end(),
                             [&](const std::string& guid) { return isMember(guid, email); }))
                own.insert(email);
        });
    }
    GetManager().DetachListFromJob(*job, listGuid,
                                   std::vector<std::string>(own.begin(), own.end()));
}

void JobStore::RemoveUnsentRecipients(const JobStoreUpdater::AddressesByList& addresses,
                                      const JobStoreUpdater::MembershipTest& isMember,
                                      const JobStoreUpdater::ProgressFunction& progress)
{
    GetManager().RemoveUnsentRecipients(addresses, progress ? progress : [] {}, isMember);
}

void JobStore::RemoveUnsentRecipientsEverywhere(const std::string& address)
{
    GetManager().RemoveUnsentRecipients(address);
}

void JobStore::RenameJobOfTemplate(const std::string& templateUri, const std::string& name)
{
    if (std::unique_ptr<DeliveryDaemon::IJob> job = FindJobByTemplateUri(templateUri)) {
        job->SetName(name);
        job->Save();
    }
}

void JobStore::TouchJobOfTemplate(const std::string& templateUri)
{
    GetManager().TouchJobOfTemplate(templateUri);
}
