#include "enginethreads/SendResultHandler.h"

#include "datalayer/CAction.h"
#include "datalayer/CFollowUp.h"
#include "datalayer/CMailingList.h"
#include "enginethreads/ListLookup.h"
#include "engine/PtimeToCTime.h"
#include "fupdaemon/FollowUpResults.h"
#include "memberdaemon/MemberRecord.h"
#include "utility/time/Clock.h"

SendResultHandler::SendResultHandler(JobFinder findJob, DataLayer::CMailingLists& lists)
    : findJob_(std::move(findJob)), lists_(lists)
{
}

// Each list is read under one hold of the store mutex: every field read would otherwise take
// the lock file on its own.
void SendResultHandler::ForEachSourceList(const JobDaemon::Recipient& recipient, const ListStep& step)
{
    std::unique_ptr<JobDaemon::Job> job = findJob_(recipient.GetJobId());
    if (!job)
        return;
    const StringList guids = job->GetSourceListGuids();
    for (const std::string& guid : guids.Items()) {
        StoreHold hold(lists_.GetMutex());
        const int index = FindLiveList(lists_, guid);
        if (index < 0)
            continue;
        DataLayer::CMailingList list = lists_.GetAt(index);
        step(*job, recipient.GetEmail(), list, hold);
    }
}

bool SendResultHandler::UpdateFollowUpOfMember(JobDaemon::Job& job, const std::string& email,
                                               UpdaterOperation operation,
                                               DataLayer::CMailingList& list, StoreHold& hold)
{
    // A broadcast's template is no follow-up's: then not even the follow-up table is opened.
    const std::string uri = job.GetTemplateUri();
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
    std::unique_ptr<MemberDaemon::MemberRecord> member = members.LoadByEmail(email);
    if (member) {
        operation(key, *member);
        members.Update(*member);
    }
    hold.lock();
    return member != nullptr;
}

void SendResultHandler::OnRecipientSent(const JobDaemon::Recipient& recipient)
{
    ForEachSourceList(recipient, [this](JobDaemon::Job& job, const std::string& email,
                                        DataLayer::CMailingList& list, StoreHold& hold) {
        const bool matched =
            UpdateFollowUpOfMember(job, email, &FupDaemon::OnFollowUpSent, list, hold);
        // A kill -9 leaves the whole record or none; the message has gone out already.
        if ((matched || list.IsAutoresponder()) && !list.IsDeleted())
            lists_.AppendKeptAction(list, {email, PtimeToCTime(Clock::Instance().Now()),
                                           job.GetName(), DataLayer::CAction::typeSend});
    });
}

void SendResultHandler::OnRecipientGaveUp(const JobDaemon::Recipient& recipient,
                                          const CMimeHeader&, const std::string&)
{
    ForEachSourceList(recipient, [this](JobDaemon::Job& job, const std::string& email,
                                        DataLayer::CMailingList& list, StoreHold& hold) {
        UpdateFollowUpOfMember(job, email, &FupDaemon::OnFollowUpFailed, list, hold);
    });
}
