// The messenger over real lists, members, blocked addresses and template store, with a job store
// that keeps the job store's promises: what each kind of mail becomes (one table), the reuse of
// a template's job across commits, discard, the merge variables each recipient keeps (and never
// those of another recipient), the original-message variables, address lines, follow-up job
// handles, broadcasts and link variables.
#include "deliverydaemon/Messenger.h"

#include "FakeJobStore.h"
#include "ListsFixture.h"

#include "datalayer/MergeVariableArchive.h"
#include "datalayer/MergeVariables.h"
#include "datalayer/SqliteTemplateMapper.h"
#include "engine/AutomaticReplyMark.h"
#include "engine/TrackingLinkSource.h"
#include "utility/address/AddressTexts.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using deliverytest::FakeJob;
using deliverytest::FakeJobRow;
using deliverytest::FakeJobStore;
using deliverytest::FakeRecipient;
using DeliveryDaemon::BroadcastTarget;
using DeliveryDaemon::Messenger;

// Several tests depend on details of this text: the two spaces in "Ann  Lee" show where a name is
// kept as written, "$(List-Name)" in the subject must not be expanded, and the Message-ID is what
// a reply puts in its threading fields.
const char* const kIncoming = "From: \"Ann  Lee\" <ann@example.org>\n"
                              "To: news@example.com\n"
                              "Subject: Join $(List-Name)\n"
                              "Date: Mon, 1 Jan 2024 10:00:00 +0000\n"
                              "Message-ID: <join-1@example.org>\n"
                              "\n"
                              "Please add me.\n";

CMessage Parsed(const std::string& text)
{
    CMessage message;
    message.Parse(text);
    return message;
}

std::vector<std::string> Items(const StringList& list)
{
    return list.Items();
}

// The value of one variable in a recipient's saved variables.
std::string VariableOf(const FakeRecipient& recipient, const std::string& name)
{
    // The current variables are shared state, so they are set aside while the recipient's are
    // loaded. The value has to be read before the pop, which brings the caller's variables back.
    PushVariables();
    LoadVariables(recipient.variables);
    std::string value = GetVariable(name);
    PopVariables();
    return value;
}

// "Auto-Submitted", "In-Reply-To" and "References" as composing sets them from the recipient's
// saved variables, joined by "|".
std::string ComposedReplyFields(const FakeRecipient& recipient)
{
    PushVariables();
    LoadVariables(recipient.variables);
    CMessage message;
    // Must run between the load and the pop, because it takes its values from the current
    // variables. The fields are then part of the message and can be read after the pop. A
    // recipient without the mark gives "||", since the new message has none of the three fields.
    ApplyAutomaticReplyMark(message);
    PopVariables();
    return message.GetHeader("Auto-Submitted") + "|" + message.GetHeader("In-Reply-To") + "|" +
           message.GetHeader("References");
}

// The common ground of the tests: the list "News" with the accounts 3 and 4 and the member Mia,
// and the template "Welcome" in the main store. Work goes through a `Messenger` made in each test
// and shows up in a job store only after `Commit`, so the tests commit first and then read the
// rows.
class MessengerTest : public deliverytest::ListsFixture {
protected:
    void SetUp() override
    {
        // Variables outlive a single test, so those left by an earlier one are dropped before
        // anything is saved here.
        ClearVariables();
        list_.SetOutgoingAccountIds("3, 4");
        AddMember(list_, "mia@example.com", "Mia Member");
        welcomeUri_ = templates_.SaveNewTemplate(Parsed("Subject: Welcome\n\nHello $(Name)\n"));
    }
    // The link loader and the link file are shared by the whole process. Both are reset so that
    // links, or a failing loader, do not reach the next test. Removing a file that does not exist
    // is no error, so tests without links need no special case.
    void TearDown() override
    {
        SetTrackingLinkLoader({});
        std::filesystem::remove(GetLinkTrackerFilePath());
    }

    // A link file whose links the loader gives, or whose reading fails with `failure`.
    static void PutTrackingLinks(std::vector<TrackingLink> links, const char* failure = nullptr)
    {
        testsupport::WriteFileBytes(GetLinkTrackerFilePath(), "<links/>");
        // The loader is called after this function has returned, so it captures copies. `failure`
        // is copied as a pointer only, so the text must live as long as the loader; a string
        // literal does. The path is ignored, so the links come from the capture and not from the
        // file's content.
        SetTrackingLinkLoader([links, failure](const std::filesystem::path&) {
            if (failure)
                throw std::runtime_error(failure);
            return links;
        });
    }

    DataLayer::CMessageInMem Template(const std::string& uri)
    {
        return DataLayer::CMessageInMem(CMessageTemplate(uri, true, templates_));
    }

    // Reads the main file through a mapper of its own, so templates still waiting in a messenger's
    // transaction are not listed.
    std::vector<std::string> MainTemplateUris()
    {
        SqliteTemplateMapper mapper(folder_ / "messages.db3", nullptr);
        std::vector<std::string> uris = mapper.GetUris();
        std::sort(uris.begin(), uris.end());
        return uris;
    }

    // Keeps the lists in the order given. That matters for an address that is in several of them:
    // it gets the variables of the first.
    BroadcastTarget Target(const std::vector<DataLayer::CMailingList>& lists)
    {
        BroadcastTarget target;
        for (const DataLayer::CMailingList& list : lists)
            target.AddList(list.GetGuid());
        return target;
    }

    // The base class is complete before these members are built, so `NewList` and `folder_` can be
    // used in their initializers.
    DataLayer::CMailingList list_ = NewList("News");
    DataLayer::BlockedAddressMapper blocked_{folder_ / "blocked.db3", nullptr};
    FakeJobStore jobs_;
    std::string welcomeUri_;
};

// What each kind of mail becomes: the job, its settings, the recipient's priority, and whether
// a blocked recipient is left out. The list holds the recipient's mailbox in a second row too
// (another spelling, as an older file may): mail to the list's members reaches it once, through
// the first.
TEST_F(MessengerTest, EachKindOfMailBecomesItsJob)
{
    AddMember(list_, "Mia@EXAMPLE.com", "Second Row");
    using Operation = std::function<void(Messenger&)>;
    // Differs from the list's own accounts 3 and 4, so each row shows whether an operation uses
    // the accounts it is given or falls back to those of the list.
    const StringList given("9", " ");
    const StringList listAccounts("3 4", " ");
    const StringList listGuid(list_.GetGuid(), " ");
    const std::string rp = "news@example.com";
    const std::string mia = "Mia <mia@example.com>";
    const CMessage incoming = Parsed(kIncoming);
    // One row for each operation, with the job expected after the commit. The lambdas capture the
    // locals above by reference, so the table must not outlive this function. `temporary` also
    // says which template is used: a temporary job has one of its own, the others use
    // `welcomeUri_`.
    const struct {
        const char* operation;
        Operation run;
        bool temporary;
        const char* name;
        StringList accounts;
        StringList guids;
        std::string returnPath;
        std::optional<bool> priority; // none: no recipients at all
        bool blockedLeftOut;
        bool autoReply; // the recipient's message is marked "Auto-Submitted: auto-replied" and
                        // threaded
    } cases[] = {
        {"SendMessage",
         [&](Messenger& m) {
             // Without accounts and without a name, the job gets the list's accounts and the name
             // "Message to subscribers". RecipientsComeFromTheTextTheReplyToAndTheAddressLines
             // passes both and sees them kept.
             m.SendMessage(Template(welcomeUri_), list_, true, false, {}, {}, rp, "", "");
         },
         false, "Message to subscribers", listAccounts, listGuid, rp, false, true, false},
        {"Reply",
         [&](Messenger& m) { m.Reply(incoming, Template(welcomeUri_), list_, mia, rp, ""); },
         false, "Reply", listAccounts, listGuid, rp, true, true, true},
        {"RedirectMessage", [&](Messenger& m) { m.RedirectMessage(incoming, mia, given, rp); },
         true, "Forwarded message", given, {}, rp, false, true, false},
        {"ForwardMessage",
         [&](Messenger& m) { m.ForwardMessage(incoming, list_, true, false, {}, rp); }, true,
         "Forwarded message", listAccounts, listGuid, rp, false, true, false},
        {"SendFollowUp",
         [&](Messenger& m) {
             // The member is dereferenced in the call, so the address must be one that the list
             // holds. The last argument is null because there is no open follow-up job to
             // continue.
             auto member = list_.GetMembers().LoadByEmail("mia@example.com");
             m.SendFollowUp("Welcome", Template(welcomeUri_), *member, rp, "", listGuid, given,
                            nullptr);
         },
         false, "Follow-up: Welcome", given, listGuid, rp, false, true, false},
        {"SendOptInConfirmation",
         [&](Messenger& m) {
             // The address is passed in another case than the member's row, yet the recipient is
             // expected in the spelling of the row.
             m.SendOptInConfirmation("Opt-in confirmation", Template(welcomeUri_),
                                     "MIA@example.com", rp, list_);
         },
         false, "Opt-in confirmation", listAccounts, listGuid, rp, false, true, false},
        {"SendTestMessage",
         [&](Messenger& m) {
             // The one operation here that still reaches a blocked address. SendMemberTestMessage,
             // which sends to a member of the list, leaves it out.
             m.SendTestMessage(incoming, "mia@example.com", "Mia", given, rp, "",
                               list_.GetGuid());
         },
         true, "Test message", given, listGuid, rp, true, false, false},
        {"SendMemberTestMessage",
         [&](Messenger& m) { m.SendMemberTestMessage(incoming, "mia@example.com", rp, list_); },
         true, "Test message", listAccounts, listGuid, rp, true, true, false},
        {"DispatchBroadcast",
         [&](Messenger& m) {
             // Must return true in the blocked round as well: a broadcast whose only recipient is
             // left out still counts as dispatched and leaves a job with no recipients.
             EXPECT_TRUE(m.DispatchBroadcast("Spring news", welcomeUri_, Target({list_}), lists_,
                                             rp, given, {}));
         },
         false, "Spring news", given, listGuid, rp, false, true, false},
        {"ScheduleBroadcast",
         [&](Messenger& m) {
             // Scheduling stores the job with its settings and its lists but without recipients,
             // which is why the row has no priority to compare.
             m.ScheduleBroadcast("Spring news", welcomeUri_, Target({list_}), lists_, rp, given);
         },
         false, "Spring news", given, listGuid, rp, std::nullopt, true, false},
    };
    // The unblocked round has to come first: the address is added to the fixture's blocked
    // addresses and stays there for the rest of the test.
    for (bool blocked : {false, true}) {
        if (blocked)
            blocked_.Add("MIA@EXAMPLE.COM");
        for (const auto& test : cases) {
            SCOPED_TRACE(std::string(test.operation) + (blocked ? " (blocked)" : ""));
            // A new store for each row, so that exactly one job is expected and `begin()` is the
            // job of this operation. With a shared store, the operations on `welcomeUri_` would
            // all add to one job.
            FakeJobStore jobs;
            Messenger messenger(blocked_, jobs, templates_);
            test.run(messenger);
            messenger.Commit();
            ASSERT_EQ(jobs.jobs.size(), 1u);
            const FakeJobRow& job = jobs.jobs.begin()->second;
            EXPECT_EQ(job.temporary, test.temporary);
            // Compares two truth values, so it checks both directions: a lasting job must use the
            // welcome template, and a temporary one must not.
            EXPECT_EQ(job.templateUri == welcomeUri_, !test.temporary);
            EXPECT_EQ(job.name, test.name);
            EXPECT_EQ(Items(job.accountIds), Items(test.accounts));
            EXPECT_EQ(Items(job.listGuids), Items(test.guids));
            EXPECT_EQ(job.returnPath, test.returnPath);
            if (!test.priority) {
                EXPECT_TRUE(job.recipients.empty());
            } else if (blocked && test.blockedLeftOut) {
                // The job itself is still there, as the count above requires; only the blocked
                // recipient is missing.
                EXPECT_TRUE(job.recipients.empty());
            } else {
                ASSERT_EQ(job.recipients.size(), 1u);
                EXPECT_EQ(job.recipients[0].email, "mia@example.com");
                EXPECT_EQ(job.recipients[0].priority, *test.priority);
                // The incoming message has a Message-ID but no References, so both threading
                // fields of the reply hold just that one ID.
                EXPECT_EQ(ComposedReplyFields(job.recipients[0]),
                          test.autoReply ? "auto-replied|<join-1@example.org>|<join-1@example.org>"
                                         : "||");
            }
        }
    }
}

// The envelope of a queued message takes the addresses of "CC" and "BCC" as recipients: a
// redirected copy must go to its one recipient, never to the list's own address in a "CC".
TEST_F(MessengerTest, ARedirectedCopyGoesToItsRecipientAlone)
{
    // Holds three kinds of address that must not get the copy: the To, two in the CC, of which one
    // is the list's, and a Bcc.
    const CMessage incoming = Parsed("From: ann@example.org\nTo: sales@example.com\n"
                                     "CC: bob@example.org, News <news@example.com>\n"
                                     "Bcc: eve@example.org\nSubject: Question\n\nHello\n");
    Messenger messenger(blocked_, jobs_, templates_);
    messenger.RedirectMessage(incoming, "Boss <boss@example.com>", {}, "sales@example.com");
    messenger.Commit();

    ASSERT_EQ(jobs_.jobs.size(), 1u);
    const FakeJobRow& job = jobs_.jobs.begin()->second;
    EXPECT_EQ(job.returnPath, "sales@example.com");
    ASSERT_EQ(job.recipients.size(), 1u);
    EXPECT_EQ(job.recipients[0].email, "boss@example.com");
    // Read from the main store through the job's template, so this is the message as the commit
    // stored it, and not the one passed in.
    const CMessage copy = templates_.GetTemplateMessage(job.templateUri);
    EXPECT_EQ(copy.GetSubject(), "Question");
    EXPECT_EQ(copy.GetHeader("CC"), "");
    EXPECT_EQ(copy.GetHeader("BCC"), "");
    EXPECT_EQ(incoming.GetHeader("CC"), "bob@example.org, News <news@example.com>")
        << "the caller's message stays as it was";
}

TEST_F(MessengerTest, TheSameTemplateAddsToOneJobAlsoAfterACommit)
{
    Messenger messenger(blocked_, jobs_, templates_);
    const CMessage incoming = Parsed(kIncoming);
    // Two replies before the first commit: the second must find the job that the first one made in
    // the transaction.
    messenger.Reply(incoming, Template(welcomeUri_), list_, "a@example.com", "", "");
    messenger.Reply(incoming, Template(welcomeUri_), list_, "b@example.com", "", "");
    messenger.Commit();
    ASSERT_EQ(jobs_.jobs.size(), 1u);
    EXPECT_EQ(jobs_.JobOf(welcomeUri_).name, "Reply");
    EXPECT_EQ(jobs_.JobOf(welcomeUri_).recipients.size(), 2u);

    // After the commit the job exists only in the main store. The reply has to continue it there,
    // so the third recipient comes after the first two and no second job appears.
    messenger.Reply(incoming, Template(welcomeUri_), list_, "c@example.com", "", "");
    messenger.Commit();
    ASSERT_EQ(jobs_.jobs.size(), 1u);
    const std::vector<FakeRecipient>& recipients = jobs_.JobOf(welcomeUri_).recipients;
    ASSERT_EQ(recipients.size(), 3u);
    EXPECT_EQ(recipients[2].email, "c@example.com");
}

TEST_F(MessengerTest, DiscardAndDestructionLeaveTheMainStoresUntouched)
{
    // The main store already holds the welcome template, so the check at the end compares with
    // this list and not with an empty one.
    const std::vector<std::string> before = MainTemplateUris();
    {
        Messenger messenger(blocked_, jobs_, templates_);
        const CMessage incoming = Parsed(kIncoming);
        messenger.Reply(incoming, Template(welcomeUri_), list_, "", "", "");
        // Together with the reply and the test message, this gives the discard both kinds of work
        // to drop: a job on an existing template, and jobs that bring templates of their own.
        messenger.ForwardMessage(incoming, list_, true, true, {"boss@example.com"}, "");
        messenger.SendTestMessage(incoming, "t@example.com", "", {}, "", "", "");
        messenger.Discard();
        // Queued after the discard and never committed, so the destructor at the end of the block
        // has to drop it.
        messenger.RedirectMessage(incoming, "r@example.com", {}, "");
    }
    EXPECT_EQ(MainTemplateUris(), before);
    EXPECT_TRUE(jobs_.jobs.empty());
}

TEST_F(MessengerTest, EachRecipientKeepsItsOwnVariablesAndTheCallersStayAsTheyWere)
{
    list_.GetMembers().AddCustomField("Phone");
    auto mia = list_.GetMembers().LoadByEmail("mia@example.com");
    mia->SetCustomField("Phone", "555-0100");
    mia->SetOptInHeaders("Received: from mia-pc.example.com\nFrom: mia@example.com\n");
    list_.GetMembers().Update(*mia);
    // A second member whose opt-in headers cannot be read.
    MemberDaemon::MemberRecord zed;
    zed.SetEmail("zed@example.com");
    std::string manyFields;
    // The bound is inclusive, so this makes 10,001 header lines. The member must still get the
    // message, only with an empty "Opt-In-All-Headers".
    for (int index = 0; index <= 10000; ++index)
        manyFields += "X-Field: " + std::to_string(index) + "\n";
    zed.SetOptInHeaders(manyFields);
    list_.GetMembers().Insert(zed);

    // Two names for two dangers: "Caller" is one the messenger does not set, so it must not leak
    // into a recipient's variables; "List-Name" is one it does set, so the caller's value must be
    // back afterwards.
    SetVariable("Caller", "kept", false);
    SetVariable("List-Name", "caller's", false);
    Messenger messenger(blocked_, jobs_, templates_);
    PushVariables();
    // Without this, the caller's two variables could end up in `saved` as well, and the checks for
    // "Caller" in the recipients would mean nothing.
    ClearVariables();
    SetVariable("Saved", "by the rule", false);
    const std::string saved = SaveVariables();
    PopVariables();
    // The members come first and the address line after them, so the recipients are Mia, Zed and
    // Boss in that order.
    messenger.SendMessage(Template(welcomeUri_), list_, true, false, {}, {"Boss <boss@x.org>"},
                          "", "", saved);
    EXPECT_EQ(GetVariable("Caller"), "kept");
    EXPECT_EQ(GetVariable("List-Name"), "caller's");
    messenger.Commit();

    const std::vector<FakeRecipient>& recipients = jobs_.JobOf(welcomeUri_).recipients;
    ASSERT_EQ(recipients.size(), 3u);
    for (const FakeRecipient& recipient : recipients) {
        SCOPED_TRACE(recipient.email);
        EXPECT_EQ(VariableOf(recipient, "Caller"), "");
        EXPECT_EQ(VariableOf(recipient, "Saved"), "by the rule");
        EXPECT_EQ(VariableOf(recipient, "List-Name"), "News");
        // There is no incoming message here, so the "Original" variables describe the message
        // being sent, whose subject is "Welcome".
        EXPECT_EQ(VariableOf(recipient, "Original-Subject"), "Welcome");
    }
    EXPECT_EQ(VariableOf(recipients[0], "Phone"), "555-0100");
    EXPECT_NE(VariableOf(recipients[0], "Opt-In-All-Headers").find("mia-pc"), std::string::npos);
    EXPECT_EQ(recipients[1].email, "zed@example.com");
    // Zed comes directly after Mia, so a value not cleared between recipients would show up here
    // as 555-0100. The headers are checked in the same way, as Mia's could be read and Zed's could
    // not.
    EXPECT_EQ(VariableOf(recipients[1], "Phone"), "");
    EXPECT_EQ(VariableOf(recipients[1], "Opt-In-All-Headers"), "");
    // The variables are compared with themselves, so this checks just the address, the name and
    // the priority.
    EXPECT_EQ(recipients[2], (FakeRecipient{"boss@x.org", "Boss", recipients[2].variables, false}));
    // Boss is not a member, so nothing of the members handled before him may be left in his
    // variables.
    EXPECT_EQ(VariableOf(recipients[2], "Subscribe-Date"), "");

    // A failing request leaves the caller's variables as they were too.
    EXPECT_THROW(messenger.Reply(Parsed(kIncoming), DataLayer::CMessageInMem(), list_, "", "", ""),
                 CZqkException);
    EXPECT_EQ(GetVariable("Caller"), "kept");
}

TEST_F(MessengerTest, OriginalMessageVariablesAreTakenAsTheyStand)
{
    // Each map names only the variables worth checking for that sender. In the first, the double
    // space becomes one and the name is split without changing case: "ann" is the first name,
    // "marie" the middle one, and the rest, "van dyke", the last. In the second there is no
    // display name: the "From" variables use "bob" from the address, while "Original-Sender-Name"
    // stays empty and its parts become "Friend".
    const struct {
        const char* from;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {"\"ann  marie van dyke\" <ann@example.org>",
         {{"Original-From-Name", "ann marie van dyke"},
          {"Original-From-First-Name", "ann"},
          {"Original-From-Middle-Name", "marie"},
          {"Original-From-Last-Name", "van dyke"},
          {"Original-From-Email", "ann@example.org"},
          {"Original-Sender-Email", "ann@example.org"},
          {"Original-Sender-Name", "ann marie van dyke"},
          {"Original-Sender-First-Name", "ann"},
          {"Original-Sender-Last-Name", "van dyke"},
          {"Original-Subject", "Join $(List-Name)"},
          {"Original-Body", "Please add me."}}},
        {"bob@example.org",
         {{"Original-From-Name", "bob"},
          {"Original-From-First-Name", "bob"},
          {"Original-From-Last-Name", ""},
          {"Original-Sender-Name", ""},
          {"Original-Sender-First-Name", "Friend"},
          {"Original-Sender-Middle-Name", "Friend"},
          {"Original-Sender-Last-Name", "Friend"}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.from);
        FakeJobStore jobs;
        Messenger messenger(blocked_, jobs, templates_);
        CMessage incoming = Parsed(kIncoming);
        incoming.SetFrom(test.from);
        // No recipient is given, so the reply goes to the sender, which the check of the address
        // below relies on.
        messenger.Reply(incoming, Template(welcomeUri_), list_, "", "", "");
        messenger.Commit();
        const FakeRecipient& recipient = jobs.JobOf(welcomeUri_).recipients.at(0);
        EXPECT_EQ(recipient.email, ExtractEmailAddress(test.from));
        for (const auto& [name, value] : test.expected)
            EXPECT_EQ(VariableOf(recipient, name), value) << name;
        // Loaded into the current variables directly, because the flag is part of the variable and
        // `VariableOf` returns only its text. Being literal is what keeps "$(List-Name)" in a
        // stranger's subject from being expanded; the variables are cleared again for the next
        // case.
        LoadVariables(recipient.variables);
        EXPECT_TRUE(GetVariables().at("Original-Subject").literal);
        ClearVariables();
    }
}

TEST_F(MessengerTest, RecipientsComeFromTheTextTheReplyToAndTheAddressLines)
{
    Messenger messenger(blocked_, jobs_, templates_);
    CMessage incoming = Parsed(kIncoming);
    // Four replies give three recipients. With no text the From address is used; once a Reply-To
    // is set it wins over From; a typed address wins over both; and the message with neither
    // address adds nobody.
    messenger.Reply(incoming, Template(welcomeUri_), list_, "", "", "");
    incoming.SetReplyTo("Replies <replies@example.org>");
    messenger.Reply(incoming, Template(welcomeUri_), list_, "", "", "");
    messenger.Reply(incoming, Template(welcomeUri_), list_, "typed@example.org", "", "");
    CMessage anonymous = Parsed("Subject: no sender\n\nx\n");
    messenger.Reply(anonymous, Template(welcomeUri_), list_, "", "", "");

    // Mia and this member differ in the last argument, which is false here. The two flags of
    // SendMessage below, false and true, select this one and leave Mia out.
    AddMember(list_, "gone@example.com", "Gone Away", false);
    const std::string other = templates_.SaveNewTemplate(Parsed("Subject: Other\n\nx\n"));
    // Of the four address lines two are used. The empty one is skipped, and the one with a line
    // break at its end is left out rather than trimmed.
    messenger.SendMessage(Template(other), list_, false, true, StringList("7", " "),
                          {"", "Cee <c@example.org>\r\n", "Dee <d@example.org>", "e@example.org"},
                          "", "Predefined message", "");
    messenger.Commit();

    std::vector<std::string> replies;
    // The space is added even when there is no name, so an address without one is expected with a
    // leading space.
    for (const FakeRecipient& recipient : jobs_.JobOf(welcomeUri_).recipients)
        replies.push_back(recipient.name + " " + recipient.email);
    EXPECT_EQ(replies, (std::vector<std::string>{"Ann  Lee ann@example.org",
                                                 "Replies replies@example.org",
                                                 " typed@example.org"}));
    const FakeJobRow& predefined = jobs_.JobOf(other);
    EXPECT_EQ(predefined.name, "Predefined message");
    // The account that was passed is used in place of the list's own 3 and 4.
    EXPECT_EQ(Items(predefined.accountIds), std::vector<std::string>{"7"});
    std::vector<std::string> sent;
    for (const FakeRecipient& recipient : predefined.recipients)
        sent.push_back(recipient.name + " " + recipient.email);
    EXPECT_EQ(sent, (std::vector<std::string>{"Gone Away gone@example.com", "Dee d@example.org",
                                              " e@example.org"}));
}

TEST_F(MessengerTest, FollowUpsReuseTheOpenJobWhileTheTemplateIsTheSame)
{
    AddMember(list_, "max@example.com", "Max");
    const std::string second = templates_.SaveNewTemplate(Parsed("Subject: Day 2\n\nx\n"));
    auto members = list_.GetMembers();
    auto mia = members.LoadByEmail("mia@example.com");
    auto max = members.LoadByEmail("max@example.com");
    SetVariable("List-Name", "News", false);
    const std::string listVariables = SaveVariables();
    // Cleared so that "List-Name" can reach the recipients only through the saved text passed to
    // SendFollowUp.
    ClearVariables();

    Messenger messenger(blocked_, jobs_, templates_);
    std::shared_ptr<DeliveryDaemon::IJob> job = messenger.SendFollowUp(
        "Day 1", Template(welcomeUri_), *mia, "a@x", listVariables, {}, StringList("1", " "), {});
    // The open job is handed back with the same template, so it is continued. Its settings follow
    // the latest call, though: the name becomes "Follow-up: Day one" and the return path "b@x".
    std::shared_ptr<DeliveryDaemon::IJob> same = messenger.SendFollowUp(
        "Day one", Template(welcomeUri_), *max, "b@x", listVariables, {}, StringList("2", " "),
        job);
    // Compares the pointers, so the caller must get the same handle back, not a second one to the
    // same row.
    EXPECT_EQ(same, job);
    EXPECT_EQ(dynamic_cast<FakeJob&>(*job).Row().name, "Follow-up: Day one");
    EXPECT_EQ(dynamic_cast<FakeJob&>(*job).Row().returnPath, "b@x");
    // The template differs, so the job passed in is not continued and a new one is made, without
    // touching the first.
    std::shared_ptr<DeliveryDaemon::IJob> next = messenger.SendFollowUp(
        "Day 2", Template(second), *mia, "a@x", listVariables, {}, {}, job);
    EXPECT_NE(next, job);
    // The handles belong to jobs in the transaction's store, so they are released before the
    // commit merges that store and starts a new one.
    job.reset();
    same.reset();
    next.reset();
    messenger.Commit();

    const std::vector<FakeRecipient>& firstDay = jobs_.JobOf(welcomeUri_).recipients;
    ASSERT_EQ(firstDay.size(), 2u);
    // The second recipient joined a job that was already open and must still have the list's
    // variables saved with him.
    EXPECT_EQ(VariableOf(firstDay[1], "List-Name"), "News");
    EXPECT_EQ(firstDay[1].name, "Max");
    EXPECT_EQ(jobs_.JobOf(second).recipients.size(), 1u);
}

TEST_F(MessengerTest, BroadcastsReachEachAddressOnceWithTheVariablesOfItsList)
{
    DataLayer::CMailingList club = NewList("Club");
    // The same mailbox as Mia's in "News", in another case. The two lists have three rows but only
    // two addresses, and Mia is reached through "News" because it comes first in the target.
    AddMember(club, "MIA@example.com");
    AddMember(club, "carl@example.com", "Carl");
    int asked = 0;
    PutTrackingLinks({{"shop", "https://shop.example.com/", "http://t/?i=1"}});

    Messenger messenger(blocked_, jobs_, templates_);
    // The callback answers false each time, so the broadcast runs to its end and returns true.
    EXPECT_TRUE(messenger.DispatchBroadcast("Spring", welcomeUri_, Target({list_, club}), lists_,
                                            "", {}, [&asked] {
                                                ++asked;
                                                return false;
                                            }));
    messenger.Commit();
    const std::vector<FakeRecipient>& recipients = jobs_.JobOf(welcomeUri_).recipients;
    ASSERT_EQ(recipients.size(), 2u);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(recipients[0].email, "mia@example.com");
    EXPECT_EQ(VariableOf(recipients[0], "List-Name"), "News");
    EXPECT_EQ(VariableOf(recipients[1], "List-Name"), "Club");
    EXPECT_EQ(VariableOf(recipients[1], "LINK: shop"), "http://t/?i=1");

    // The preview is a job of its own template, left in the transaction.
    CMessage preview = Parsed("Subject: Preview\n\nx\n");
    // The job is returned while still uncommitted. It is made for "Club" alone, so both of that
    // list's members are in it, including the one the broadcast had reached through "News".
    std::unique_ptr<DeliveryDaemon::IJob> job =
        messenger.CreatePreviewJob(preview, Target({club}), lists_, "rp@x", {});
    ASSERT_TRUE(job);
    EXPECT_NE(job->GetTemplateUri(), welcomeUri_);
    EXPECT_EQ(job->GetRecipientIds().size(), 2u);
    EXPECT_EQ(job->GetRecipientEmail(1), "carl@example.com");
    EXPECT_EQ(dynamic_cast<FakeJob&>(*job).Row().name, "Message Preview");
    // Released before the discard drops the store that the job belongs to. The one job left is
    // that of the committed broadcast, so the preview never reached the main store.
    job.reset();
    messenger.Discard();
    EXPECT_EQ(jobs_.jobs.size(), 1u);
}

TEST_F(MessengerTest, AFailingLinkFileLeavesTheLinksOutAndTheMessageIn)
{
    // With a failure text the loader throws, and the link given here is never returned.
    PutTrackingLinks({{"shop", "https://shop.example.com/", "http://t/?i=1"}},
                     "Error loading click tracking data");
    Messenger messenger(blocked_, jobs_, templates_);
    messenger.Reply(Parsed(kIncoming), Template(welcomeUri_), list_, "", "", "");
    messenger.Commit();
    const std::vector<FakeRecipient>& recipients = jobs_.JobOf(welcomeUri_).recipients;
    ASSERT_EQ(recipients.size(), 1u);
    // Just the link variable is missing. The original subject checked next shows that the other
    // variables were still saved after the loader failed.
    EXPECT_EQ(VariableOf(recipients[0], "LINK: shop"), "");
    EXPECT_EQ(VariableOf(recipients[0], "Original-Subject"), "Join $(List-Name)");
}

} // namespace
