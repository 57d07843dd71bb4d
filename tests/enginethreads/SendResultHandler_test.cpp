// Final send results of job recipients turned into list bookkeeping, over a real jobs database,
// real list files and a real member store.
#include "enginethreads/SendResultHandler.h"

#include "../jobdaemon/JobStoreFixture.h"
#include "datalayer/CFollowUp.h"
#include "datalayer/CMailingList.h"
#include "memberdaemon/MemberRecord.h"
#include "mime/MimeHeader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Results go straight to a SendResultHandler, without the store's signals, and the tests read back
// what it wrote to the members and action logs of the job's source lists. The job's uri steers the
// outcome: if it is the template of a list's follow-up, the result concerns that follow-up and the
// member's progress; broadcast.uri matches none and is treated as a broadcast. Lists, members and
// recipients are made by the helpers, and Member and Actions load the stored state afresh for the
// checks.
class SendResults : public testing::Test {
protected:
    DataLayer::CMailingList NewList(int kind)
    {
        DataLayer::CMailingList list = lists_.GetAt(lists_.Append(true));
        list.SetIntField(DataLayer::ListColumn::kind, kind);
        return list;
    }
    // The follow-up's key, whose template a job may carry.
    static std::string AddFollowUp(const DataLayer::CMailingList& list, const std::string& key)
    {
        DataLayer::CFollowUps followUps = list.GetFollowUps();
        DataLayer::CFollowUp followUp = followUps.GetAt(followUps.Append(true));
        followUp.SetKey(key);
        // The uri, not the key, is returned: a job created with it is recognised as sending this
        // follow-up.
        return followUp.GetTemplateUri();
    }
    static void AddMember(const DataLayer::CMailingList& list, const std::string& email,
                          const std::string& currentFollowUp)
    {
        MemberDaemon::MemberRecord member;
        member.SetEmail(email);
        member.SetActive(true);
        member.SetCurrentFollowUpId(currentFollowUp);
        list.GetMembers().Insert(member);
    }
    static std::unique_ptr<MemberDaemon::MemberRecord> Member(const DataLayer::CMailingList& list,
                                                              const std::string& email)
    {
        return list.GetMembers().LoadByEmail(email);
    }
    JobDaemon::Recipient Recipient(const std::vector<std::string>& guids, const std::string& uri,
                                   const std::string& email)
    {
        auto job = store_.Mapper().CreateRegularJob("Job name", uri);
        StringList sources;
        for (const auto& guid : guids)
            sources.Add(guid);
        job->SetSourceListGuids(sources);
        // The handler looks the job up in the store by id, and this object is gone once the helper
        // returns, so the source lists have to be saved for the handler to find them.
        job->Save();
        return job->CreateRecipient(email, "", "", false);
    }
    static std::vector<std::string> Actions(const DataLayer::CMailingList& list)
    {
        std::vector<std::string> texts;
        DataLayer::CActions actions = list.GetActions();
        for (int i = 0; i < actions.GetCount(); ++i) {
            DataLayer::CAction action = actions.GetAt(i);
            texts.push_back(action.GetEmail() + "/" + action.GetSource() + "/" +
                            std::to_string(action.GetType()));
        }
        return texts;
    }

    testsupport::JobStore store_;
    TemplateRepository listTemplates_{testsupport::MakeScratchFolder("lists") / "messages.db3"};
    DataLayer::CMailingLists lists_{store_.folder / "LISTS.CST", false, &listTemplates_, nullptr};
    // Declared last, as it refers to lists_ and its lookup uses store_; it is therefore destroyed
    // before both.
    SendResultHandler handler_{[this](std::int64_t id) { return store_.Mapper().FindJob(id); }, lists_};
};

TEST_F(SendResults, AFollowUpSentMovesTheMemberAndIsBooked)
{
    auto list = NewList(DataLayer::kindMailingList);
    std::string first = AddFollowUp(list, "K1");
    AddFollowUp(list, "K2");
    AddMember(list, "ann@example.test", "K1");
    AddMember(list, "bob@example.test", "K2"); // already on a later follow-up

    handler_.OnRecipientSent(Recipient({list.GetGuid()}, first, "ann@example.test"));
    // The capitals show that the member is found whatever the case of the address, while the
    // booking keeps the recipient's spelling.
    handler_.OnRecipientSent(Recipient({list.GetGuid()}, first, "BOB@example.test"));

    auto ann = Member(list, "ann@example.test");
    // Ann is on K1, the follow-up just sent, so her status goes from 0 to 2. Bob is already on K2:
    // his status stays 0 and only his last sent follow-up becomes K1.
    EXPECT_EQ(ann->GetCurrentFollowUpStatus(), 2);
    EXPECT_EQ(ann->GetLastSentFollowUpId(), "K1");
    auto bob = Member(list, "bob@example.test");
    EXPECT_EQ(bob->GetCurrentFollowUpStatus(), 0) << "the later follow-up's status stays";
    EXPECT_EQ(bob->GetLastSentFollowUpId(), "K1");
    EXPECT_EQ(Actions(list), (std::vector<std::string>{"ann@example.test/Job name/4",
                                                       "BOB@example.test/Job name/4"}));
}

// A list may hold one mailbox in several rows (spellings an older file kept): the result moves the
// row that is on the follow-up sent, not merely the first.
TEST_F(SendResults, TheRowOfAMailboxOnTheFollowUpSentIsTheOneMoved)
{
    auto list = NewList(DataLayer::kindMailingList);
    std::string first = AddFollowUp(list, "K1");
    AddFollowUp(list, "K2");
    AddMember(list, "Cleo@Example.test", "K2");
    AddMember(list, "cleo@example.test", "K1");
    const std::vector<std::int32_t> rows = list.GetMembers().FindIdsByEmail("cleo@example.test");
    ASSERT_EQ(rows.size(), 2u);

    // The recipient is spelled exactly like the K2 row, so neither taking the first row nor
    // preferring the same spelling would give the right one; the row has to be chosen by its
    // current follow-up, K1.
    handler_.OnRecipientSent(Recipient({list.GetGuid()}, first, "Cleo@Example.test"));

    auto onLater = list.GetMembers().Load(rows[0]);
    EXPECT_EQ(onLater->GetCurrentFollowUpStatus(), 0);
    EXPECT_EQ(onLater->GetLastSentFollowUpId(), "");
    auto onSent = list.GetMembers().Load(rows[1]);
    EXPECT_EQ(onSent->GetCurrentFollowUpStatus(), 2);
    EXPECT_EQ(onSent->GetLastSentFollowUpId(), "K1");
}

TEST_F(SendResults, BroadcastsAreBookedForAutorespondersOnly)
{
    auto mailingList = NewList(DataLayer::kindMailingList);
    auto autoresponder = NewList(DataLayer::kindAutoresponder);
    AddMember(mailingList, "ann@example.test", "");
    // The guid without a list stands between the two real ones to show that it is passed over and
    // the lists after it are still handled.
    handler_.OnRecipientSent(Recipient({mailingList.GetGuid(), "{gone}", autoresponder.GetGuid()},
                                       "broadcast.uri", "ann@example.test"));
    EXPECT_TRUE(Actions(mailingList).empty());
    EXPECT_EQ(Actions(autoresponder), std::vector<std::string>{"ann@example.test/Job name/4"});
    // A broadcast is no follow-up, so the member's follow-up progress stays untouched.
    EXPECT_TRUE(Member(mailingList, "ann@example.test")->GetLastSentFollowUpId().empty());
}

TEST_F(SendResults, AGivenUpFollowUpMarksTheCurrentOneFailedAndBooksNothing)
{
    auto list = NewList(DataLayer::kindAutoresponder);
    std::string uri = AddFollowUp(list, "K1");
    AddMember(list, "ann@example.test", "K1");
    handler_.OnRecipientGaveUp(Recipient({list.GetGuid()}, uri, "ann@example.test"), CMimeHeader(),
                               "550 no such user");
    // Giving up sets status 3 where a successful send sets 2. Nothing is booked even though the
    // list is an autoresponder, because the action log records what was sent.
    EXPECT_EQ(Member(list, "ann@example.test")->GetCurrentFollowUpStatus(), 3);
    EXPECT_TRUE(Actions(list).empty());
}

// The handler keeps the action log open between results: what another process does to the log
// meanwhile is seen, and closing the lists lets go of the file.
TEST_F(SendResults, AKeptActionLogSeesOtherProcessesAndIsReleasedOnClose)
{
    auto list = NewList(DataLayer::kindAutoresponder);
    const auto log = list.GetCompanionPath(".ACL");
    // The change is made in a forked child with a table of its own, so the handler's kept table
    // can learn of it only through the file. The ASSERT macros return from this lambda alone: a
    // failure is recorded, but the test continues.
    auto inChild = [&](const std::function<void(DataLayer::CActions&)>& change) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            DataLayer::CActions actions(log, false, nullptr);
            change(actions);
            // _exit skips destructors and exit handlers, so the child neither tears down its copy
            // of the fixture nor goes on with the test run. The table's destructor is skipped as
            // well, so the change must have reached the file by the time the call returns.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    };
    handler_.OnRecipientSent(Recipient({list.GetGuid()}, "broadcast.uri", "ann@example.test"));
    inChild([](DataLayer::CActions& actions) {
        actions.AppendWhole({"hand@example.test", 1, "Manual", DataLayer::CAction::typeManualAdd});
    });
    // The handler's table was opened when the log held one entry. Appending from that old state
    // would overwrite the manual entry, so bob's booking has to land after it, as the third.
    handler_.OnRecipientSent(Recipient({list.GetGuid()}, "broadcast.uri", "bob@example.test"));
    EXPECT_EQ(Actions(list), (std::vector<std::string>{"ann@example.test/Job name/4",
                                                       "hand@example.test/Manual/2",
                                                       "bob@example.test/Job name/4"}));

    // The opposite case: the log shrinks from three entries to none behind the handler's back, and
    // the next booking must become the only one, not a fourth.
    inChild([](DataLayer::CActions& actions) { actions.RemoveAll(); });
    handler_.OnRecipientSent(Recipient({list.GetGuid()}, "broadcast.uri", "cy@example.test"));
    EXPECT_EQ(Actions(list), std::vector<std::string>{"cy@example.test/Job name/4"});

    lists_.Close();
    int fd = open(log.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file, not to the process, so a lock still held through
    // another open in this same process would clash with this one. LOCK_NB turns such a clash into
    // a failure instead of a hang.
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << "no table of this process has the log open";
    close(fd);
}

} // namespace
