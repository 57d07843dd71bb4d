#include "enginethreads/SendResultHandler.h"

#include "datalayer/CAction.h"
#include "datalayer/CFollowUp.h"
#include "datalayer/CMailingList.h"
#include "enginethreads/ListLookup.h"
#include "engine/PtimeToCTime.h"
#include "fupdaemon/FollowUpResults.h"
#include "memberdaemon/MemberRecord.h"
#include "utility/time/Clock.h"

namespace {

// The member whose current follow-up is the one the job sends. A list may hold one mailbox in
// several rows (spellings an older file kept): the row queued for the follow-up is the one to
// move on, else the first. Chosen for the address: it is written only where its own address is
// the recipient's mailbox.
MemberDaemon::MemberRecordPointer LoadFollowedUpMember(MemberDaemon::MemberRecordCollection& members,
                                                       const std::string& email,
                                                       const std::string& followUpKey)
{
    const std::vector<MemberDaemon::MemberRecordPointer> rows = members.LoadMailbox(email);
    for (const MemberDaemon::MemberRecordPointer& member : rows) {
        if (member->GetCurrentFollowUpId() == followUpKey)
            return member;
    }
    return rows.empty() ? nullptr : rows.front();
}

} // namespace

SendResultHandler::SendResultHandler(JobFinder findJob, DataLayer::CMailingLists& lists)
    : findJob_(std::move(findJob)), lists_(lists)
{
}

// Each list is read under one hold of the store mutex: every field read would otherwise take
// the lock file on its own.
void SendResultHandler::ForEachSourceList(const JobDaemon::Recipient& recipient, const ListStep& step)
{
    std::shared_ptr<const JobFacts> job = GetJobFacts(recipient.GetJobId());
    if (!job)
        return;
    for (const std::string& guid : job->sourceListGuids.Items()) {
        StoreHold hold(lists_.GetMutex());
        const int index = FindLiveList(lists_, guid);
        if (index < 0)
            continue;
        DataLayer::CMailingList list = lists_.GetAt(index);
        step(*job, recipient.GetEmail(), list, hold);
    }
}

std::shared_ptr<const SendResultHandler::JobFacts> SendResultHandler::GetJobFacts(std::int64_t jobId)
{
    const auto now = std::chrono::steady_clock::now();
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(jobsMutex_);
        auto found = jobs_.find(jobId);
        if (found != jobs_.end() && now - found->second->readAt < kJobFactsLifetime)
            return found->second;
        generation = jobsGeneration_;
    }
    // Read outside the lock: the other sending threads need not wait for the jobs database.
    std::unique_ptr<JobDaemon::Job> job = findJob_(jobId);
    if (!job)
        return nullptr;
    auto facts = std::make_shared<const JobFacts>(
        JobFacts{job->GetName(), job->GetTemplateUri(), job->GetSourceListGuids(), now});
    std::lock_guard lock(jobsMutex_);
    if (generation == jobsGeneration_) {
        // Jobs of long ago are dropped here, so the map holds only the jobs sending now.
        std::erase_if(jobs_, [&](const auto& entry) {
            return now - entry.second->readAt >= kJobFactsLifetime;
        });
        jobs_[jobId] = facts;
    }
    return facts;
}

void SendResultHandler::ForgetJob(std::int64_t jobId)
{
    std::lock_guard lock(jobsMutex_);
    jobs_.erase(jobId);
    ++jobsGeneration_;
}

void SendResultHandler::ForgetAllJobs()
{
    std::lock_guard lock(jobsMutex_);
    jobs_.clear();
    ++jobsGeneration_;
}

bool SendResultHandler::UpdateFollowUpOfMember(const JobFacts& job, const std::string& email,
                                               UpdaterOperation operation,
                                               DataLayer::CMailingList& list, StoreHold& hold)
{
    // A broadcast's template is no follow-up's: then not even the follow-up table is opened.
    const std::string& uri = job.templateUri;
    if (!DataLayer::CFollowUps::MayOwnTemplate(list.GetCompanionPath(".FLU"), uri))
        return false;
    DataLayer::CFollowUps followUps = list.GetFollowUps();
    const int index = followUps.FindByTemplateFile(uri);
    if (index < 0)
        return false;
    const std::string key = followUps.GetAt(index).GetKey();
    MemberDaemon::MemberRecordCollection members = list.GetMembers();
    // The member store locks itself; it is not used under the store mutex.
    hold.unlock();
    MemberDaemon::MemberRecordPointer member = LoadFollowedUpMember(members, email, key);
    if (member) {
        operation(key, *member);
        members.Update(*member);
    }
    hold.lock();
    return member != nullptr;
}

void SendResultHandler::OnRecipientSent(const JobDaemon::Recipient& recipient)
{
    ForEachSourceList(recipient, [this](const JobFacts& job, const std::string& email,
                                        DataLayer::CMailingList& list, StoreHold& hold) {
        const bool matched =
            UpdateFollowUpOfMember(job, email, &FupDaemon::OnFollowUpSent, list, hold);
        // A kill -9 leaves the whole record or none; the message has gone out already.
        if ((matched || list.IsAutoresponder()) && !list.IsDeleted())
            lists_.AppendKeptAction(list, {email, PtimeToCTime(Clock::Instance().Now()),
                                           job.name, DataLayer::CAction::typeSend});
    });
}

void SendResultHandler::OnRecipientGaveUp(const JobDaemon::Recipient& recipient,
                                          const CMimeHeader&, const std::string&)
{
    ForEachSourceList(recipient, [this](const JobFacts& job, const std::string& email,
                                        DataLayer::CMailingList& list, StoreHold& hold) {
        UpdateFollowUpOfMember(job, email, &FupDaemon::OnFollowUpFailed, list, hold);
    });
}
