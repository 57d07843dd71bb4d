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

// A kill -9 between the append and the last field leaves a record with the fields written so
// far; the message has gone out already.
void LogSendAction(DataLayer::CMailingList& list, const std::string& email, const std::string& jobName)
{
    DataLayer::CActions actions = list.GetActions();
    DataLayer::CAction action = actions.GetAt(actions.Append(true));
    action.SetType(DataLayer::CAction::typeSend);
    action.SetSource(jobName);
    action.SetEmail(email);
    action.SetTime(PtimeToCTime(Clock::Instance().Now()));
}

} // namespace

SendResultHandler::SendResultHandler(JobFinder findJob, DataLayer::CMailingLists& lists)
    : findJob_(std::move(findJob)), lists_(lists)
{
}

void SendResultHandler::ForEachSourceList(const JobDaemon::Recipient& recipient, const ListStep& step)
{
    std::unique_ptr<JobDaemon::Job> job = findJob_(recipient.GetJobId());
    if (!job)
        return;
    const StringList guids = job->GetSourceListGuids();
    for (const std::string& guid : guids.Items()) {
        const int index = FindLiveList(lists_, guid);
        if (index < 0)
            continue;
        DataLayer::CMailingList list = lists_.GetAt(index);
        if (!list.IsDeleted())
            step(*job, recipient.GetEmail(), list);
    }
}

bool SendResultHandler::UpdateFollowUpOfMember(JobDaemon::Job& job, const std::string& email,
                                               UpdaterOperation operation,
                                               DataLayer::CMailingList& list)
{
    // The follow-up first: a broadcast matches none, and then the member store is not opened.
    DataLayer::CFollowUps followUps = list.GetFollowUps();
    const int index = followUps.FindByTemplateFile(job.GetTemplateUri());
    if (index < 0)
        return false;
    MemberDaemon::MemberRecordCollection members = list.GetMembers();
    std::unique_ptr<MemberDaemon::MemberRecord> member = members.LoadByEmail(email);
    if (!member)
        return false;
    operation(followUps.GetAt(index).GetKey(), *member);
    members.Update(*member);
    return true;
}

void SendResultHandler::OnRecipientSent(const JobDaemon::Recipient& recipient)
{
    ForEachSourceList(recipient, [this](JobDaemon::Job& job, const std::string& email,
                                        DataLayer::CMailingList& list) {
        const bool matched =
            UpdateFollowUpOfMember(job, email, &FupDaemon::OnFollowUpSent, list);
        if (matched || list.IsAutoresponder())
            LogSendAction(list, email, job.GetName());
    });
}

void SendResultHandler::OnRecipientGaveUp(const JobDaemon::Recipient& recipient,
                                          const CMimeHeader&, const std::string&)
{
    ForEachSourceList(recipient, [this](JobDaemon::Job& job, const std::string& email,
                                        DataLayer::CMailingList& list) {
        UpdateFollowUpOfMember(job, email, &FupDaemon::OnFollowUpFailed, list);
    });
}
