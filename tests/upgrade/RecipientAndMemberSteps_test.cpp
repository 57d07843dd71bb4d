// Steps 7 to 10 over the engine put together as at start-up, in the test's own data folder.
#include "ProgressRecorder.h"
#include "upgrade/JobVariablesStep.h"
#include "upgrade/RecipientAndMemberSteps.h"

#include "datalayer/MergeVariableArchive.h"
#include "datalayer/MergeVariables.h"

#include "engine/EngineRegistry.h"
#include "engine/OutgoingMailQueue.h"
#include "enginethreads/EngineAssembly.h"
#include "enginethreads/SendDaemonStore.h"
#include "jobdaemon/JobManagerStore.h"
#include "memberdaemon/BlockedAddressMapper.h"
#include "senddaemon/SendDaemon.h"
#include "upgrade/CMember.h"
#include "upgrade/StepSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace Upgrade;
using Strings = std::vector<std::string>;

using upgradetest::ProgressRecorder;

namespace {

// The variables live in one set shared by these free functions, so it is cleared first to keep
// values of an earlier call out of the saved text.
std::string VariablesText(const std::string& subject)
{
    ClearVariables();
    SetVariable("Email", "ann@example.org", false);
    SetVariable("Original-Subject", subject, false);
    return SaveVariables();
}

// Loads the text into the same shared set that VariablesText fills, so whatever was set there
// before should not be relied on afterwards.
std::string VariableOf(const std::string& text, const std::string& name)
{
    LoadVariables(text);
    return GetVariable(name);
}

// The engine is installed once for the whole suite, so jobs, lists and blocked addresses are
// shared between the tests. Each test therefore finds its jobs by the ids it got and works on a
// list it added itself.
class Steps : public testing::Test {
protected:
    static void SetUpTestSuite() { InstallEngine(EngineRegistry::Instance()); }

    static JobDaemon::JobManager& Jobs()
    {
        return JobDaemon::GetJobManager(EngineRegistry::Instance());
    }
    // Append returns the new list's index. The list goes into UpgradeLists(), the same lists the
    // steps work on.
    static DataLayer::CMailingList AddList()
    {
        DataLayer::CMailingLists& lists = UpgradeLists();
        return lists.GetAt(lists.Append(true));
    }

    // GoogleTest builds a new fixture object for each test, so the notes counted here come from
    // one test's step.
    ProgressRecorder progress_;
};

TEST(JobNameByKindTest, NamesJobsByThePrefixOfTheirOldName)
{
    // The prefixes are matched with their case and up to the colon: "Message to Subscriber:" and
    // "Message to Subscribers:" give different names, while "Message To Subscriber:" matches
    // neither and stays as it is. A follow-up job without a known follow-up name also keeps its
    // old name.
    struct Case {
        const char* oldName;
        const char* followUp;
        const char* expected;
    } cases[] = {
        {"Follow-up: Day 2", "Second day", "Follow-up: Second day"},
        {"Follow-up: Day 2", "", "Follow-up: Day 2"},
        {"Forwarded Message: Hi", "", "Forwarded message"},
        {"Message to Subscriber: Hi", "", "Opt-in confirmation"},
        {"Message to Subscribers: News", "", "Message to subscribers"},
        {"Message To Subscriber: Hi", "", "Message To Subscriber: Hi"},
        {"Message: Price list", "", "Predefined message"},
        {"Response Message: Re", "", "Reply"},
        {"Test Message", "", "Test message"},
        {"Spring sale", "", "Spring sale"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JobNameByKind(c.oldName, c.followUp), c.expected) << c.oldName;
}

TEST_F(Steps, Step7EmptiesTheOriginalMessageOfMemberMailAndKeepsUnreadableTexts)
{
    // The job name decides the outcome: the same variables lose their original subject under a
    // subscriber or follow-up name and keep it under "Reply". The last text cannot be loaded as an
    // archive.
    struct Case {
        const char* jobName;
        std::string variables;
        std::string subjectAfter; // "!": the text itself stays
    } cases[] = {
        {"Message to Subscribers: News", VariablesText("Hi"), ""},
        {"Follow-up: Day 2", VariablesText("Hi"), ""},
        {"Reply", VariablesText("Hi"), "Hi"},
        {"Reply", "22 serialization::archive 5 broken", "!"},
    };
    std::vector<std::int64_t> jobIds;
    for (const Case& c : cases) {
        std::unique_ptr<JobDaemon::Job> job = Jobs().CreateRegularJob(c.jobName, "{T7}");
        job->AddRecipient("ann@example.org", "", c.variables, false);
        // The step reads the jobs from the store, so they must be saved before it runs.
        job->Save();
        jobIds.push_back(job->GetId());
    }

    UpgradeSchemaFrom7To8(progress_);

    for (std::size_t i = 0; i < jobIds.size(); ++i) {
        SCOPED_TRACE(cases[i].jobName);
        std::string stored;
        // Each job has one recipient, so `stored` ends up holding that recipient's text.
        Jobs().FindJob(jobIds[i])->ForEachRecipient(
            [&stored](JobDaemon::Recipient& recipient) { stored = recipient.GetPmVariables(); });
        if (cases[i].subjectAfter == "!") {
            EXPECT_EQ(stored, cases[i].variables);
        } else {
            EXPECT_EQ(VariableOf(stored, "Original-Subject"), cases[i].subjectAfter);
            // The address must survive, which shows that the step empties the original message and
            // not the whole set.
            EXPECT_EQ(VariableOf(stored, "Email"), "ann@example.org");
        }
    }
    // Four jobs but one note, matching the one text that could not be read.
    EXPECT_EQ(progress_.notes.size(), 1u);
}

TEST_F(Steps, Step8RemovesBlockedAddressesFromUnsentRecipients)
{
    EngineRegistry::Instance().GetBlockedAddresses().Add("spam@example.org");
    std::unique_ptr<JobDaemon::Job> job = Jobs().CreateRegularJob("News", "{T1}");
    job->AddRecipient("spam@example.org", "", "", false);
    job->AddRecipient("ann@example.org", "", "", false);
    job->Save();

    UpgradeSchemaFrom8To9(progress_);

    Strings left;
    // The job is fetched again by its id, because `job` was filled before the step changed the
    // store.
    Jobs().FindJob(job->GetId())->ForEachRecipient([&left](JobDaemon::Recipient& recipient) {
        left.push_back(recipient.GetEmail());
    });
    EXPECT_EQ(left, Strings{"ann@example.org"});
}

TEST_F(Steps, Step9TakesDatesFromTheActionLogAndFollowUpStateFromTheOldId)
{
    DataLayer::CMailingList list = AddList();
    DataLayer::CActions actions = list.GetActions();
    // Ann appears at 1000 and 3000 in different case. The expected 1000 needs both a comparison
    // that ignores case and the choice of the earliest entry; an exact match would give 3000.
    for (const auto& [email, time] : {std::pair{"ANN@example.org", 1000},
                                      {"bob@example.org", 2000},
                                      {"ann@example.org", 3000}}) {
        DataLayer::CAction action = actions.GetAt(actions.Append(true));
        action.SetEmail(email);
        action.SetTime(time);
    }
    // The old followUp text carries two meanings: "(stopped)" is a state, other text such as
    // "{F1}" is the id of a follow-up.
    struct OldMember {
        const char* email;
        const char* followUp;
    } old[] = {{"ann@example.org", "(stopped)"}, {"cy@example.org", "{F1}"}};
    {
        // The block ends before the step runs, so the table is closed when the step opens the same
        // file.
        CMembers members(OldMemberTablePath(list), false);
        for (const OldMember& member : old) {
            CMember record = members.GetAt(members.Append(true));
            record.SetField(1, member.email);
            record.SetField(7, member.followUp);
            // Both members get the same 500. It comes back as ann's follow-up time, and as cy's
            // subscription date because the log has no action for cy.
            record.SetField(8, "500");
        }
    }

    UpgradeSchemaFrom9To10(progress_);

    CMembers members(OldMemberTablePath(list), false);
    CMember ann = members.GetAt(0);
    EXPECT_EQ(ann.GetSubscribedAt(), 1000)
        << "the index puts a later record before equal keys: its last is the earliest action";
    EXPECT_EQ(ann.GetCurrentFollowUpAt(), 500);
    EXPECT_TRUE(ann.IsFollowUpStopped());
    // Once the stopped state has its own place, the old text is emptied.
    EXPECT_EQ(ann.GetField7(), "");
    CMember cy = members.GetAt(1);
    EXPECT_EQ(cy.GetSubscribedAt(), 500) << "no action: the last reply";
    EXPECT_FALSE(cy.IsFollowUpStopped());
    // A follow-up id with no message waiting gives 2; the step 10 test expects 1 for a message
    // still in the queue.
    EXPECT_EQ(cy.GetCurrentFollowUpStatus(), 2);
    // `index` is a copy of the table's path, and += adds to the file name without a separator. The
    // step must not leave this index file behind.
    std::filesystem::path index = actions.GetTable()->GetFilePath();
    EXPECT_FALSE(std::filesystem::exists(index += ".byemail"));
}

TEST_F(Steps, Step10NamesFollowUpJobsAfterTheirFollowUpAndMarksQueuedFollowUps)
{
    DataLayer::CMailingList list = AddList();
    DataLayer::CFollowUps followUps = list.GetFollowUps();
    DataLayer::CFollowUp followUp = followUps.GetAt(followUps.Append(true));
    followUp.SetName("Second day");
    const std::string uri = followUp.GetTemplateUri();
    // The job is tied to its follow-up by the template URI alone. Its old name says "Day 2", so
    // the expected "Second day" can only come from looking up the follow-up.
    std::unique_ptr<JobDaemon::Job> job = Jobs().CreateRegularJob("Follow-up: Day 2", uri);
    job->AddRecipient("ann@example.org", "", "", false);
    job->Save();
    std::int64_t recipientId = job->GetRecipientIds().at(0);
    {
        CMembers members(OldMemberTablePath(list), false);
        members.GetAt(members.Append(true)).SetField(1, "Ann@example.org");
    }
    SendDaemon::CSendDaemon& sendDaemon = GetRegistrySendDaemon(EngineRegistry::Instance());
    std::string accountId;
    ASSERT_TRUE(sendDaemon.AddAccount(accountId));
    CMessage queued;
    queued.SetSubject("Day 2");
    // The message names ann nowhere, so this id is the link: from the header to the job's
    // recipient, from there to the address, and from the address to the member row.
    queued.SetHeader("X-Zqk-Recipient-Id", std::to_string(recipientId));
    // The queue takes an account id, which is why an account is added to the send daemon first.
    ASSERT_TRUE(EngineRegistry::Instance().GetOutgoingMailQueue().Enqueue(
        accountId, "list@example.org", queued));

    UpgradeSchemaFrom10To11(progress_);

    EXPECT_EQ(Jobs().FindJob(job->GetId())->GetName(), "Follow-up: Second day");
    EXPECT_EQ(CMembers(OldMemberTablePath(list), false).GetAt(0).GetCurrentFollowUpStatus(), 1);
}

} // namespace
