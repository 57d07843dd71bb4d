// The follow-up run over real list files and a real members.db3, with a messenger that records
// what it is given: which members are dispatched, when the run writes, and what a stop or a
// failing list leaves.
#include "fupdaemon/FollowUpResults.h"
#include "fupdaemon/FollowUpStatus.h"
#include "fupdaemon/MailingListInfo.h"
#include "fupdaemon/RunFollowUps.h"

#include "datalayer/MergeVariableArchive.h"
#include "datalayer/MergeVariables.h"
#include "engine/TemplateRepository.h"
#include "sqlite3x/SqliteDatabase.h"
#include "support/FixedClock.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using boost::posix_time::hours;
using boost::posix_time::ptime;
using boost::posix_time::time_from_string;
using FupDaemon::FollowUpStatus;

const ptime kNow = time_from_string("2024-05-06 12:00:00");

using testsupport::LogCapture;

class RecordingJob : public DeliveryDaemon::IJob {
public:
    explicit RecordingJob(std::string templateUri) : templateUri_(std::move(templateUri)) {}

    std::int64_t GetId() override { return 1; }
    void AddRecipient(const std::string&, const std::string&, const std::string&, bool) override {}
    bool ContainsEmail(const std::string&) override { return false; }
    std::vector<std::int64_t> GetRecipientIds() override { return {}; }
    std::string GetRecipientEmail(std::int64_t) override { return ""; }
    CMessage ComposeRecipientMessage(std::int64_t) override { return CMessage(); }
    std::string GetTemplateUri() override { return templateUri_; }
    void SetOutAccountIds(const StringList&) override {}
    void SetSourceListGuids(const StringList&) override {}
    void SetName(const std::string&) override {}
    void SetReturnPath(const std::string&) override {}
    void Save() override { ++saves; }

    int saves = 0;

private:
    std::string templateUri_;
};

struct SendCall {
    std::string followUpName;
    std::string templateUri;
    std::string email;
    std::string returnPath;
    std::string variables;
    StringList guids;
    StringList accountIds;
    std::shared_ptr<DeliveryDaemon::IJob> jobHandedIn;
};

// Keeps every follow-up it is given; a commit notes how many there were by then.
class RecordingMessenger : public FupDaemon::IMessenger {
public:
    std::shared_ptr<DeliveryDaemon::IJob>
    SendFollowUp(const std::string& followUpName, const DataLayer::CMessageInMem& messageTemplate,
                 const MemberDaemon::MemberRecord& member, const std::string& returnPath,
                 const std::string& variables, const StringList& sourceListGuids,
                 const StringList& accountIds,
                 std::shared_ptr<DeliveryDaemon::IJob> openJob) override
    {
        SendCall call{followUpName,      messageTemplate.GetTemplateUri(),
                      member.GetEmail(), returnPath,
                      variables,         sourceListGuids,
                      accountIds,        openJob};
        if (onSend)
            onSend(call);
        sends.push_back(call);
        if (!openJob || openJob->GetTemplateUri() != call.templateUri)
            openJob = std::make_shared<RecordingJob>(call.templateUri);
        return openJob;
    }
    bool CanSendTo(const std::string& address) override { return !blocked.contains(address); }
    void Commit() override
    {
        if (onCommit)
            onCommit();
        commits.push_back(sends.size());
    }
    void Discard() { discardedAfter.push_back(sends.size()); }

    std::vector<std::string> SentTo() const
    {
        std::vector<std::string> emails;
        for (const SendCall& call : sends)
            emails.push_back(call.email);
        return emails;
    }

    std::set<std::string> blocked;
    std::vector<SendCall> sends;
    std::vector<std::size_t> commits;        // the number of sends at each commit
    std::vector<std::size_t> discardedAfter; // the number of sends at each discard
    std::function<void(const SendCall&)> onSend;
    std::function<void()> onCommit;
};

class AccountInfo : public ApplyDaemon::IIncomingMailAccountInfo {
public:
    std::string GetAccountAddress(std::int64_t accountId) override
    {
        return accountId == 7 ? "Tea Club <club@example.com>" : "";
    }
};

class FollowUpRun : public testing::Test {
protected:
    std::filesystem::path folder_ = testsupport::MakeScratchFolder("followups");
    testsupport::FixedClock clock_{kNow};
    TemplateRepository templates_{folder_ / "messages.db3"};
    DataLayer::CMailingLists lists_{folder_ / "LISTS.CST", false, &templates_, nullptr};
    AccountInfo accounts_;
    MailingListInfoFactory listInfos_{accounts_};
    RecordingMessenger messenger_;
    SqliteDatabase members_{folder_ / "members.db3"};

    // A list with follow-ups of the given names, each due at once.
    DataLayer::CMailingList NewList(const std::string& name,
                                    const std::vector<std::string>& followUpNames = {"Welcome"})
    {
        DataLayer::CMailingList list = lists_.GetAt(lists_.Append(true));
        list.SetName(name);
        std::vector<DataLayer::CFollowUpInMem> followUps;
        for (const std::string& followUpName : followUpNames) {
            DataLayer::CFollowUpInMem followUp;
            followUp.name = followUpName;
            followUp.message.SetBody("Hello from " + name, false);
            followUps.push_back(followUp);
        }
        DataLayer::SaveFollowUpsInMem(followUps, list.GetFollowUps());
        return list;
    }

    static std::vector<std::string>
    AddMembers(const DataLayer::CMailingList& list, int count, const std::string& prefix,
               const std::function<void(MemberDaemon::MemberRecord&)>& adjust = {})
    {
        std::vector<MemberDaemon::MemberRecordPointer> records;
        std::vector<std::string> emails;
        for (int index = 0; index < count; ++index) {
            auto member = std::make_shared<MemberDaemon::MemberRecord>();
            member->SetEmail(prefix + std::to_string(index) + "@example.com");
            member->SetSubscribedAt(kNow - hours(24));
            if (adjust)
                adjust(*member);
            emails.push_back(member->GetEmail());
            records.push_back(member);
        }
        list.GetMembers().InsertMany(records, {});
        return emails;
    }

    int CountWithStatus(const DataLayer::CMailingList& list, FollowUpStatus status)
    {
        return members_.ExecuteIntWithArgs(
            "SELECT COUNT(*) FROM members WHERE owner_id = ? AND current_fup_status = ?;",
            list.GetGuid(), static_cast<int>(status));
    }

    // "address follow-up" of each send, in order.
    std::vector<std::string> SentFollowUps() const
    {
        std::vector<std::string> sends;
        for (const SendCall& call : messenger_.sends)
            sends.push_back(call.email + " " + call.followUpName);
        return sends;
    }

    bool Run(const std::function<bool()>& stop = [] { return false; })
    {
        return FupDaemon::RunFollowUps(stop, listInfos_, lists_, messenger_,
                                       [this] { messenger_.Discard(); });
    }
};

TEST_F(FollowUpRun, WritesMembersThenTheMessengerEveryThousandMembers)
{
    DataLayer::CMailingList list = NewList("Tea");
    AddMembers(list, 2500, "m");
    std::vector<int> queuedAtCommit;
    messenger_.onCommit = [&] {
        queuedAtCommit.push_back(CountWithStatus(list, FollowUpStatus::Queued));
    };

    EXPECT_FALSE(Run());

    EXPECT_THAT(messenger_.commits, testing::ElementsAre(1000, 2000, 2500));
    EXPECT_THAT(queuedAtCommit, testing::ElementsAre(1000, 2000, 2500));
    EXPECT_TRUE(messenger_.discardedAfter.empty());
    // One job handle runs from one commit to the next; it is saved before each commit.
    ASSERT_EQ(messenger_.sends.size(), 2500u);
    EXPECT_EQ(messenger_.sends[0].jobHandedIn, nullptr);
    EXPECT_NE(messenger_.sends[1].jobHandedIn, nullptr);
    EXPECT_EQ(messenger_.sends[1000].jobHandedIn, nullptr);
    auto* job = dynamic_cast<RecordingJob*>(messenger_.sends[999].jobHandedIn.get());
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->saves, 1);
}

TEST_F(FollowUpRun, HandsTheListsSettingsAndLogsEachMember)
{
    LogCapture log;
    DataLayer::CMailingList list = NewList("Tea", {"Welcome", "Later"});
    list.SetIntField(DataLayer::ListColumn::bounceHandling, 1);
    list.SetIncomingAccountId(7);
    list.SetOutgoingAccountIds("3; 5 ,8");
    AddMembers(list, 2, "m");

    EXPECT_FALSE(Run());

    ASSERT_EQ(messenger_.sends.size(), 2u);
    const SendCall& call = messenger_.sends[0];
    EXPECT_EQ(call.followUpName, "Welcome");
    EXPECT_EQ(call.returnPath, "club@example.com");
    EXPECT_THAT(call.guids.Items(), testing::ElementsAre(list.GetGuid()));
    EXPECT_THAT(call.accountIds.Items(), testing::ElementsAre("3", "5", "8"));
    LoadVariables(call.variables);
    EXPECT_EQ(GetVariable("List-Name"), "Tea");
    ClearVariables();
    EXPECT_THAT(
        log.Containing("Following up"),
        testing::ElementsAre(testing::HasSubstr("Following up m0@example.com with \"Welcome\"."),
                             testing::HasSubstr("Following up m1@example.com with \"Welcome\".")));

    // Without bounce handling the follow-ups have no return path.
    list.SetIntField(DataLayer::ListColumn::bounceHandling, 0);
    EXPECT_EQ(MailingListInfo(list, accounts_).GetListAddress(), "");
}

// A follow-up that cannot be queued for a member (a blocked address) leaves the member where it
// was, so it is due again at every run and goes out once the address is unblocked; the log says
// so once, not at every run.
TEST_F(FollowUpRun, ABlockedMemberKeepsItsPlaceUntilItCanReceive)
{
    LogCapture log;
    DataLayer::CMailingList list = NewList("Tea", {"Welcome", "Later"});
    AddMembers(list, 2, "m");
    messenger_.blocked = {"m1@example.com"};

    EXPECT_FALSE(Run());
    EXPECT_FALSE(Run());
    EXPECT_THAT(messenger_.SentTo(), testing::ElementsAre("m0@example.com"));
    EXPECT_EQ(CountWithStatus(list, FollowUpStatus::Queued), 1);
    EXPECT_EQ(CountWithStatus(list, FollowUpStatus::NotStarted), 1);
    EXPECT_THAT(log.Containing("could not be queued"),
                testing::ElementsAre(testing::AllOf(testing::HasSubstr("\"Welcome\""),
                                                    testing::HasSubstr("\"Tea\""),
                                                    testing::HasSubstr("m1@example.com"))));
    EXPECT_THAT(log.Containing("Following up m1"), testing::IsEmpty());

    messenger_.blocked.clear();
    EXPECT_FALSE(Run());
    EXPECT_THAT(messenger_.SentTo(), testing::ElementsAre("m0@example.com", "m1@example.com"));
    EXPECT_EQ(messenger_.sends.back().followUpName, "Welcome");
    EXPECT_EQ(CountWithStatus(list, FollowUpStatus::Queued), 2);
}

// A list may hold one mailbox in several rows (spellings an older file kept), each with its own
// follow-up state. The first row carries the mailbox's follow-ups; a later row is passed over at
// every run, also while the first is not due, and the log names it once. Alike whether the run
// looks the few members it may dispatch up one by one or reads the list's repeated mailboxes.
TEST_F(FollowUpRun, AMailboxInSeveralRowsGetsItsFollowUpsThroughItsFirstRow)
{
    for (const int others : {1, 1000}) {
        SCOPED_TRACE(others);
        LogCapture log;
        messenger_.sends.clear();
        const std::string name = "Tea " + std::to_string(others);
        DataLayer::CMailingList list = NewList(name, {"Welcome", "Later"});
        AddMembers(list, 1, "m");
        AddMembers(list, others, "n");
        AddMembers(list, 1, "M");
        const std::vector<std::int32_t> rows = list.GetMembers().FindIdsByEmail("m0@example.com");
        ASSERT_EQ(rows.size(), 2u);

        EXPECT_FALSE(Run());
        EXPECT_FALSE(Run()); // the first row waits for its result; the later one is still not due
        const std::vector<std::string> sent = messenger_.SentTo();
        EXPECT_EQ(sent.size(), static_cast<std::size_t>(others) + 1);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "m0@example.com"), 1);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "M0@example.com"), 0);
        EXPECT_EQ(list.GetMembers().Load(rows[1])->GetCurrentFollowUpStatus(),
                  static_cast<int>(FollowUpStatus::NotStarted));
        EXPECT_THAT(log.Containing("passed over"),
                    testing::ElementsAre(testing::HasSubstr(
                        "Member " + std::to_string(rows[1]) + " (M0@example.com) of \"" + name +
                        "\" is passed over for follow-ups: its mailbox gets them through member " +
                        std::to_string(rows[0]) + ".")));
    }
}

// Where one row of a mailbox stands: whether it can receive, and the follow-up it was last sent.
struct RowState {
    bool active = true;
    bool stopped = false;
    int sent = -1; // the index of the follow-up sent to it last; -1: not started
};

struct SpellingCase {
    const char* name;
    RowState first;       // the lowest id, "m0@example.com"
    RowState second;      // "M0@example.com"
    const char* expected; // the one follow-up the mailbox gets, through the second row
};

// The first row cannot receive, or is behind: the second row carries the mailbox's follow-ups,
// and goes on after the last one either row got, never sending one of those again.
const SpellingCase kSpellingCases[] = {
    {"first inactive", {.active = false}, {}, "Welcome"},
    {"first stopped", {.stopped = true}, {}, "Welcome"},
    {"first behind", {}, {.sent = 0}, "Later"},
    {"first inactive and ahead", {.active = false, .sent = 0}, {}, "Later"},
    {"first stopped and ahead", {.stopped = true, .sent = 1}, {}, "Last"},
};

// A list may hold one mailbox in several rows (spellings an older file kept), each with its own
// follow-up state. Alike whether the run looks the few members it may dispatch up one by one or
// reads the list's repeated mailboxes (the thousand other members are inactive, so nobody else
// is due).
TEST_F(FollowUpRun, AMailboxGetsItsNextFollowUpThroughARowThatCanReceive)
{
    int listNumber = 0;
    for (const int others : {1, 1000}) {
        for (const SpellingCase& spelling : kSpellingCases) {
            SCOPED_TRACE(std::string(spelling.name) + ", " + std::to_string(others));
            LogCapture log;
            messenger_.sends.clear();
            const std::string name = "Tea " + std::to_string(++listNumber);
            DataLayer::CMailingList list = NewList(name, {"Welcome", "Later", "Last"});
            const std::vector<DataLayer::CFollowUpInMem> followUps =
                listInfos_.Create(list)->GetFollowUps();
            auto placed = [&](const RowState& state) {
                return [&followUps, state](MemberDaemon::MemberRecord& member) {
                    member.SetActive(state.active);
                    member.SetFollowUpStopped(state.stopped);
                    if (state.sent < 0)
                        return;
                    member.SetCurrentFollowUpId(followUps[state.sent].key);
                    member.SetCurrentFollowUpStatus(static_cast<int>(FollowUpStatus::Sent));
                    member.SetCurrentFollowUpAt(kNow - hours(1));
                };
            };
            AddMembers(list, 1, "m", placed(spelling.first));
            AddMembers(list, others, "n",
                       [](MemberDaemon::MemberRecord& member) { member.SetActive(false); });
            AddMembers(list, 1, "M", placed(spelling.second));
            const std::vector<std::int32_t> rows =
                list.GetMembers().FindIdsByEmail("m0@example.com");
            ASSERT_EQ(rows.size(), 2u);

            EXPECT_FALSE(Run());
            EXPECT_FALSE(Run()); // the second row waits for its result
            EXPECT_THAT(SentFollowUps(),
                        testing::ElementsAre(std::string("M0@example.com ") + spelling.expected));
            const auto second = list.GetMembers().Load(rows[1]);
            EXPECT_EQ(second->GetCurrentFollowUpStatus(), static_cast<int>(FollowUpStatus::Queued));
            const auto expected =
                std::find_if(followUps.begin(), followUps.end(), [&](const auto& followUp) {
                    return followUp.name == spelling.expected;
                });
            ASSERT_NE(expected, followUps.end());
            EXPECT_EQ(second->GetCurrentFollowUpId(), expected->key);
            const auto first = list.GetMembers().Load(rows[0]);
            EXPECT_EQ(first->GetCurrentFollowUpStatus(),
                      static_cast<int>(spelling.first.sent < 0 ? FollowUpStatus::NotStarted
                                                               : FollowUpStatus::Sent));
            // The log names the row that carries the mailbox's follow-ups, and the row it went
            // on from when that one can no longer receive them.
            const std::string through = "gets them through member " + std::to_string(rows[1]);
            for (const std::string& line : log.Containing("passed over for follow-ups"))
                EXPECT_THAT(line, testing::HasSubstr(through));
            EXPECT_THAT(log.Containing("takes over"),
                        testing::SizeIs(spelling.first.sent >= 0 ? 1 : 0));
            if (spelling.first.sent >= 0)
                EXPECT_THAT(log.Containing("takes over"),
                            testing::ElementsAre(testing::HasSubstr(
                                "Member " + std::to_string(rows[1]) + " (M0@example.com) of \"" +
                                name + "\" takes over its mailbox's follow-ups from member " +
                                std::to_string(rows[0]) + ", which can no longer receive them.")));
        }
    }
}

// The send results move the row that was queued; the mailbox waits for each result, whichever
// row can receive, and then goes on with the next follow-up through a row that can.
TEST_F(FollowUpRun, AMailboxGetsEachFollowUpOnceInOrderWhicheverRowCarriesIt)
{
    DataLayer::CMailingList list = NewList("Tea", {"Welcome", "Later", "Last"});
    AddMembers(list, 1, "m");
    AddMembers(list, 1, "M");
    MemberDaemon::MemberRecordCollection members = list.GetMembers();
    const std::vector<std::int32_t> rows = members.FindIdsByEmail("m0@example.com");
    ASSERT_EQ(rows.size(), 2u);
    auto deliverResults = [&] {
        for (std::int32_t id : rows) {
            auto member = members.Load(id);
            if (member->GetCurrentFollowUpStatus() != static_cast<int>(FollowUpStatus::Queued))
                continue;
            FupDaemon::OnFollowUpSent(member->GetCurrentFollowUpId(), *member);
            members.Update(*member);
        }
    };
    auto setActive = [&](std::int32_t id, bool active) {
        auto member = members.Load(id);
        member->SetActive(active);
        members.Update(*member);
    };

    EXPECT_FALSE(Run());
    setActive(rows[0], false);
    EXPECT_FALSE(Run()); // the first row's result is not in yet
    EXPECT_THAT(SentFollowUps(), testing::ElementsAre("m0@example.com Welcome"));

    deliverResults();
    EXPECT_FALSE(Run());
    setActive(rows[0], true); // behind the second row now
    deliverResults();
    EXPECT_FALSE(Run());
    deliverResults();
    EXPECT_FALSE(Run());
    EXPECT_THAT(SentFollowUps(),
                testing::ElementsAre("m0@example.com Welcome", "M0@example.com Later",
                                     "M0@example.com Last"));
}

TEST_F(FollowUpRun, StopMidListCommitsWhatWasDoneAndEndsTheRun)
{
    DataLayer::CMailingList first = NewList("First");
    DataLayer::CMailingList second = NewList("Second");
    AddMembers(first, 10, "a");
    AddMembers(second, 10, "b");

    EXPECT_TRUE(Run([this] { return messenger_.sends.size() >= 3; }));

    EXPECT_THAT(messenger_.commits, testing::ElementsAre(3));
    EXPECT_EQ(CountWithStatus(first, FollowUpStatus::Queued), 3);
    EXPECT_EQ(CountWithStatus(first, FollowUpStatus::NotStarted), 7);
    EXPECT_EQ(CountWithStatus(second, FollowUpStatus::NotStarted), 10);
}

TEST_F(FollowUpRun, SkipsListsThatCannotSendAndCommitsOnceForListsWithNobodyDue)
{
    DataLayer::CMailingList deleted = NewList("Deleted");
    AddMembers(deleted, 2, "d");
    deleted.Delete({});
    DataLayer::CMailingList disabled = NewList("Disabled");
    disabled.SetIntField(DataLayer::ListColumn::enabled, 0);
    AddMembers(disabled, 2, "x");
    DataLayer::CMailingList empty = NewList("Empty", {});
    AddMembers(empty, 2, "e");
    DataLayer::CMailingList done = NewList("Done", {"Welcome", "Last"});
    std::string lastKey = listInfos_.Create(done)->GetFollowUps().back().key;
    AddMembers(done, 1, "stopped",
               [](MemberDaemon::MemberRecord& m) { m.SetFollowUpStopped(true); });
    AddMembers(done, 1, "finished", [&](MemberDaemon::MemberRecord& m) {
        m.SetCurrentFollowUpId(lastKey);
        m.SetCurrentFollowUpStatus(static_cast<std::int32_t>(FollowUpStatus::Sent));
    });
    AddMembers(done, 1, "inactive", [](MemberDaemon::MemberRecord& m) { m.SetActive(false); });

    EXPECT_FALSE(Run());

    EXPECT_TRUE(messenger_.sends.empty());
    EXPECT_THAT(messenger_.commits, testing::ElementsAre(0)); // the one list with follow-ups
}

TEST_F(FollowUpRun, MemberDeletedDuringTheRunIsSkipped)
{
    DataLayer::CMailingList list = NewList("Tea");
    AddMembers(list, 3, "m");
    std::vector<std::int32_t> ids = list.GetMembers().GetIds();
    messenger_.onSend = [&](const SendCall& call) {
        if (call.email == "m0@example.com")
            list.GetMembers().Delete(ids[1]);
    };

    EXPECT_FALSE(Run());

    EXPECT_THAT(messenger_.SentTo(), testing::ElementsAre("m0@example.com", "m2@example.com"));
}

TEST_F(FollowUpRun, FailedCommitPutsMembersBackAndLaterListsStillRun)
{
    LogCapture log;
    DataLayer::CMailingList failing = NewList("Failing");
    DataLayer::CMailingList later = NewList("Later");
    AddMembers(failing, 4, "f");
    AddMembers(later, 2, "l");
    // The user repositions one member of the failing list while its follow-ups are committed:
    // what the user wrote stays.
    bool failed = false;
    messenger_.onCommit = [&] {
        if (failed)
            return;
        failed = true;
        MemberDaemon::MemberRecordCollection members = failing.GetMembers();
        std::unique_ptr<MemberDaemon::MemberRecord> member = members.LoadByEmail("f0@example.com");
        member->SetCurrentFollowUpStatus(static_cast<std::int32_t>(FollowUpStatus::Repositioned));
        members.Update(*member);
        throw std::runtime_error("jobs.db3 is full");
    };

    EXPECT_THROW(Run(), std::runtime_error);

    EXPECT_EQ(CountWithStatus(failing, FollowUpStatus::NotStarted), 3);
    EXPECT_EQ(CountWithStatus(failing, FollowUpStatus::Repositioned), 1);
    EXPECT_EQ(CountWithStatus(later, FollowUpStatus::Queued), 2);
    EXPECT_THAT(messenger_.discardedAfter, testing::ElementsAre(4));
    EXPECT_THAT(messenger_.commits, testing::ElementsAre(6));
    EXPECT_THAT(log.Containing("[ERROR]"),
                testing::ElementsAre(testing::HasSubstr(
                    "Follow-ups of \"Failing\" were skipped after an error: jobs.db3 is full")));
}

TEST_F(FollowUpRun, SenderFailureDropsTheListsUncommittedWork)
{
    DataLayer::CMailingList failing = NewList("Failing");
    DataLayer::CMailingList later = NewList("Later");
    AddMembers(failing, 4, "f");
    AddMembers(later, 2, "l");
    messenger_.onSend = [](const SendCall& call) {
        if (call.email == "f2@example.com")
            throw std::runtime_error("template store unreadable");
    };

    EXPECT_THROW(Run(), std::runtime_error);

    // f0 and f1 were handed over but never committed: their work goes, their state stays.
    EXPECT_THAT(messenger_.discardedAfter, testing::ElementsAre(2));
    EXPECT_EQ(CountWithStatus(failing, FollowUpStatus::NotStarted), 4);
    EXPECT_EQ(CountWithStatus(later, FollowUpStatus::Queued), 2);
    EXPECT_THAT(messenger_.commits, testing::ElementsAre(4));
}

} // namespace
