/*
 * Runs the filter's commands one at a time and checks both directions: what Execute changes and
 * what Undo takes back. A test builds a command, executes it, compares members, logged actions,
 * blocked addresses or recorded messenger calls with the expected state, and usually undoes it and
 * compares again. A true result doesn't prove a change: subscribing a member, unsubscribing a
 * stranger or blocking a blocked address also succeeds, and Undo must then leave existing data
 * alone. False appears here for a deleted list or an unusable address.
 */
#include "CommandFixture.h"

#include "applydaemon/BlockAddressCommand.h"
#include "applydaemon/ChangeMemberModeCommand.h"
#include "applydaemon/CommandAddress.h"
#include "applydaemon/EmitMessageCommand.h"
#include "applydaemon/ForwardMessageCommand.h"
#include "applydaemon/ReplyCommand.h"
#include "applydaemon/SendMessageCommand.h"
#include "applydaemon/SubscribeCommand.h"
#include "applydaemon/UnsubscribeCommand.h"

#include "datalayer/MergeVariableArchive.h"
#include "engine/PtimeToCTime.h"
#include "support/FixedClock.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace ApplyDaemon;
using applytest::CommandFixture;
using boost::posix_time::time_from_string;
using Strings = std::vector<std::string>;

namespace {

// Gives every test a fresh list and a listener for unsubscribe notifications. The members are
// built in the order written, so the constructor body can rely on `unsubscribed_` and `events_`
// being there.
class FilterCommandsTest : public CommandFixture {
protected:
    // Holds the time still, so the tests can compare the subscription time, the action time and
    // the last reply with an exact value.
    testsupport::FixedClock clock_{time_from_string("2024-03-05 10:20:30")};
    DataLayer::CMailingList list_ = NewList("Gardening");
    UnsubscribeNotification unsubscribed_;
    std::vector<std::pair<std::string, std::string>> events_; // address, list GUID

    FilterCommandsTest()
    {
        // The handler captures `this` and copies the address and the GUID out of its reference
        // arguments, so `events_` stays usable after the command that raised the event is done.
        unsubscribed_.connect(
            [this](const std::string& email, const DataLayer::CMailingList& list) {
                events_.emplace_back(email, list.GetGuid());
            });
    }

    // SaveVariables() runs inside this call, so merge variables must be set before it; values set
    // later are not in what the command receives. The fixed header text is what the subscribed
    // member later returns as its opt-in headers.
    SubscribeCommand MakeSubscribe(const std::string& address, const std::string& fullName = "")
    {
        return SubscribeCommand(MakeCommandAddress(address), fullName, "From: x@y.z\n",
                                SaveVariables(), list_);
    }
};

TEST_F(FilterCommandsTest, SubscribeAddsTheMemberWithItsFieldsAndUndoTakesItBack)
{
    list_.GetMembers().AddCustomField("Phone");
    list_.GetMembers().AddCustomField("City");
    list_.GetMembers().AddCustomField("Notes");
    SetLiteralVariable("Phone", "555 0100", false);
    // The value holds a line break followed by text that looks like a mail header. The member must
    // get it as one line, with a single space where "\r\n" stood.
    SetLiteralVariable("Notes", "line one\r\nBcc: eve@example.org", false);
    // "City" has no value: the member's field stays unset.
    SubscribeCommand command = MakeSubscribe("ann@example.com", "Ann Marie Lee");
    ClearVariables(); // the command brings back the variables of the moment it was made

    ASSERT_TRUE(command.Execute());

    auto member = list_.GetMembers().LoadByEmail("ann@example.com");
    ASSERT_TRUE(member);
    // The one full name is split into three: "Ann Marie Lee" gives "Ann", "Marie" and "Lee".
    EXPECT_EQ(member->GetFirstName(), "Ann");
    EXPECT_EQ(member->GetMiddleName(), "Marie");
    EXPECT_EQ(member->GetLastName(), "Lee");
    EXPECT_EQ(member->GetCustomField("Phone"), "555 0100");
    EXPECT_EQ(member->GetCustomField("Notes"), "line one Bcc: eve@example.org");
    EXPECT_EQ(member->GetCustomField("City"), "");
    EXPECT_EQ(member->GetOptInHeaders(), "From: x@y.z\n");
    EXPECT_EQ(member->GetSubscribedAt(), time_from_string("2024-03-05 10:20:30"));
    // ClearVariables() ran before Execute, so this variable can't be a leftover; running the
    // command set it, and with the date alone, without the time of day.
    EXPECT_EQ(GetVariable("Subscribe-Date"), "2024-03-05");
    EXPECT_EQ(LiveActions(list_), Strings{"ann@example.com|Subscribe|0"});
    EXPECT_EQ(list_.GetActions().GetAt(0).GetTime(),
              PtimeToCTime(time_from_string("2024-03-05 10:20:30")));

    // Someone else adds the same address meanwhile; the undo takes back only its own member.
    std::int32_t handAdded = AddMember(list_, "ANN@example.com");
    command.Undo();
    // Two rows held the same mailbox at this point, differing only in case. An undo that deleted
    // by address could take both; the spelling left here, and the id loaded next, show that the
    // command's own row went.
    EXPECT_EQ(MemberEmails(list_), Strings{"ANN@example.com"});
    EXPECT_TRUE(list_.GetMembers().Load(handAdded));
    EXPECT_TRUE(LiveActions(list_).empty());
}

// The address matches an existing member when case is ignored, so Execute succeeds without adding
// a row or logging an action. Undo must remember that nothing was added, or it would delete a
// member who was there before.
TEST_F(FilterCommandsTest, SubscribeOfAMemberChangesNothing)
{
    AddMember(list_, "ann@example.com", "Ann");
    SubscribeCommand command = MakeSubscribe("Ann@Example.com");

    EXPECT_TRUE(command.Execute());
    command.Undo();

    EXPECT_EQ(MemberEmails(list_), Strings{"ann@example.com"});
    EXPECT_TRUE(LiveActions(list_).empty());
}

TEST_F(FilterCommandsTest, MemberCommandsOfADeletedListAnswerFalse)
{
    AddMember(list_, "ann@example.com");
    SubscribeCommand subscribe = MakeSubscribe("bob@example.com");
    UnsubscribeCommand unsubscribe(EmailAddress("ann@example.com"), list_, unsubscribed_);
    ChangeMemberModeCommand changeMode(EmailAddress("ann@example.com"), 1, list_);
    // The deletion comes after the commands are built, so each of them holds a list that existed
    // when it was made and is gone when it runs. They must answer false rather than throw.
    list_.Delete([] {});

    EXPECT_FALSE(subscribe.Execute());
    EXPECT_FALSE(unsubscribe.Execute());
    EXPECT_FALSE(changeMode.Execute());
    unsubscribe.Undo(); // nothing to find: no effect, no error
    EXPECT_TRUE(events_.empty());
}

// What a sender may write where the subscriber's, the reply's or the blocked address is taken
// from.
TEST_F(FilterCommandsTest, OnlyOneValidAddressIsSubscribedOrAnswered)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"ann@example.com", true},
        {"Ann Lee <ann@example.com>", true},
        {"\"Lee, Ann\" <ann@example.com>", true},
        {"", false},
        {"ann", false},
        {"ann@localhost", false},
        {"@example.com", false},
        {"ann@example.com, eve@example.org", false},
        {"ann@example.com; eve@example.org", false},
        {"ann@example.com eve@example.org", false},
        {"<ann@example.com> <eve@example.org>", false},
        {"ann@example.com\r\nBcc: eve@example.org", false},
        {"ann@example.com\nBcc: eve@example.org", false},
        {std::string("ann@example.com\0eve@example.org", 31), false},
        {"$(List-Owner)", false},
        {"ann@$(Domain).com", false},
        {"Team: ann@example.com;", false},
        {"a@@example.com", false},
        {std::string(300, 'a') + "@example.com", false},
        {std::string(65, 'a') + "@example.com", false},
        {"ann@example..com", false},
    };
    // Each text goes through the plain check and through three commands, which all have to agree
    // with it, so a change to one path that accepts more or less than the others fails here.
    for (const auto& [text, valid] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(IsOneValidAddress(text), valid);

        BlockAddressCommand block(MakeCommandAddress(text), blocked_);
        EXPECT_EQ(block.Execute(), valid);
        // The valid rows all name the same mailbox, so each row has to leave it unblocked for the
        // next one and for the check after the loop that nothing is blocked.
        if (valid)
            block.Undo();

        SubscribeCommand subscribe = MakeSubscribe(text);
        EXPECT_EQ(subscribe.Execute(), valid);
        // Message, return address, rule and variables are all empty, which leaves the recipient as
        // the only input that differs between rows and so the only thing that can decide the
        // result.
        ReplyCommand reply(CMessage(), MakeCommandAddress(text), EmailAddress(),
                           DataLayer::CRuleInMem(), list_, "", messenger_);
        EXPECT_EQ(reply.Execute(), valid);
        if (valid) {
            // Without this, the next valid row would find the mailbox already subscribed and would
            // no longer test adding it.
            subscribe.Undo();
            reply.Undo();
        }
    }
    EXPECT_TRUE(MemberEmails(list_).empty());
    EXPECT_TRUE(blocked_.GetAll().empty());
    // One call for each of the three valid rows: a refused address never reaches the messenger,
    // and undoing a reply doesn't erase the recorded call. Index 1 is the second valid row, whose
    // display name must survive.
    ASSERT_EQ(messenger_.calls.size(), 3u);
    EXPECT_EQ(messenger_.calls[1].recipient, "Ann Lee <ann@example.com>");
}

// An older file may hold the mailbox under several spellings: every row of it leaves, and comes
// back with its own fields.
TEST_F(FilterCommandsTest, UnsubscribeRemovesTheMembersOfTheMailboxAndUndoPutsThemBackUnderTheirIds)
{
    AddMember(list_, "bob@example.com");
    // The two rows for this mailbox differ in spelling, name and active state, and only the first
    // gets a phone number below, so a restore that mixed them up would show. Bob is there to prove
    // that other members stay.
    std::int32_t id = AddMember(list_, "ann@example.com", "Ann Lee", false);
    std::int32_t other = AddMember(list_, "Ann@EXAMPLE.com", "Annie", true);
    list_.GetMembers().AddCustomField("Phone");
    {
        auto member = list_.GetMembers().Load(id);
        member->SetCustomField("Phone", "555 0100");
        list_.GetMembers().Update(*member);
    }
    UnsubscribeCommand command(EmailAddress("ANN@example.com"), list_, unsubscribed_);

    ASSERT_TRUE(command.Execute());
    EXPECT_EQ(MemberEmails(list_), Strings{"bob@example.com"});
    // Two rows are removed but one name is reported, that of the row added first, not "Annie".
    EXPECT_EQ(command.GetRemovedMemberName(), "Ann Lee");
    // Listeners hear of each removed row in its stored spelling. The action log checked next gets
    // a single entry for both rows, in the spelling the command was given.
    EXPECT_EQ(events_, (std::vector<std::pair<std::string, std::string>>{
                           {"ann@example.com", list_.GetGuid()},
                           {"Ann@EXAMPLE.com", list_.GetGuid()}}));
    EXPECT_EQ(LiveActions(list_), Strings{"ANN@example.com|Unsubscribe|1"});

    command.Undo();
    // Loading by the old id shows that the row returns under the same id, not as a new member with
    // equal fields.
    auto restored = list_.GetMembers().Load(id);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->GetEmail(), "ann@example.com");
    EXPECT_EQ(restored->GetFullName(), "Ann Lee");
    EXPECT_FALSE(restored->IsActive());
    EXPECT_EQ(restored->GetCustomField("Phone"), "555 0100");
    auto restoredOther = list_.GetMembers().Load(other);
    ASSERT_TRUE(restoredOther);
    EXPECT_EQ(restoredOther->GetEmail(), "Ann@EXAMPLE.com");
    EXPECT_EQ(restoredOther->GetFullName(), "Annie");
    EXPECT_TRUE(restoredOther->IsActive());
    EXPECT_TRUE(LiveActions(list_).empty());
}

// Having nobody to remove counts as success, but there is no notification, no logged action and no
// name, and Undo has nothing to put back.
TEST_F(FilterCommandsTest, UnsubscribeOfANonMemberChangesNothing)
{
    AddMember(list_, "bob@example.com");
    UnsubscribeCommand command(EmailAddress("ann@example.com"), list_, unsubscribed_);

    EXPECT_TRUE(command.Execute());
    command.Undo();

    EXPECT_EQ(command.GetRemovedMemberName(), "");
    EXPECT_EQ(MemberEmails(list_), Strings{"bob@example.com"});
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(LiveActions(list_).empty());
}

// Mode 1 makes members inactive and mode 0 makes them active, for every row whose address matches
// when case is ignored. Undo has to go back to each row's own former state, not to the opposite
// mode.
TEST_F(FilterCommandsTest, ChangeMemberModeUndoRestoresEachMembersOwnState)
{
    std::int32_t active = AddMember(list_, "ann@example.com", "", true);
    std::int32_t inactive = AddMember(list_, "Ann@Example.com", "", false);
    std::int32_t other = AddMember(list_, "bob@example.com", "", true);
    ChangeMemberModeCommand makeInactive(EmailAddress("ann@example.com"), 1, list_);
    // Loads the member again on each call, so it sees what is stored now and not an older copy.
    // The id must exist, as the result is used unchecked.
    auto isActive = [this](std::int32_t id) { return list_.GetMembers().Load(id)->IsActive(); };

    ASSERT_TRUE(makeInactive.Execute());
    EXPECT_FALSE(isActive(active));
    EXPECT_FALSE(isActive(inactive));
    EXPECT_TRUE(isActive(other));

    makeInactive.Undo();
    EXPECT_TRUE(isActive(active));
    // This row was inactive before the command ran. An undo that simply switched everyone to
    // active would fail here.
    EXPECT_FALSE(isActive(inactive));

    ChangeMemberModeCommand makeActive(EmailAddress("ann@example.com"), 0, list_);
    ASSERT_TRUE(makeActive.Execute());
    EXPECT_TRUE(isActive(inactive));
    makeActive.Undo();
    EXPECT_TRUE(isActive(active));
    EXPECT_FALSE(isActive(inactive));

    // Nobody has this address; the command still reports success, as the other member commands do.
    ChangeMemberModeCommand nobody(EmailAddress("carl@example.com"), 1, list_);
    EXPECT_TRUE(nobody.Execute());
}

// IsSameAs looks at the kind of command and the exact address. The matching pair differs in both
// mode and list and is still the same.
TEST_F(FilterCommandsTest, OnlyALaterModeChangeOfTheSameAddressSupersedes)
{
    DataLayer::CMailingList otherList = NewList("Cooking");
    ChangeMemberModeCommand first(EmailAddress("ann@example.com"), 1, list_);
    ChangeMemberModeCommand sameAddress(EmailAddress("ann@example.com"), 0, otherList);
    ChangeMemberModeCommand otherCase(EmailAddress("Ann@example.com"), 1, list_);
    // Its text equals the address of the first command, so only the difference in kind can make
    // the two comparisons below false.
    EmitMessageCommand emitted("ann@example.com");

    EXPECT_TRUE(first.IsSameAs(sameAddress));
    EXPECT_FALSE(first.IsSameAs(otherCase)); // byte for byte
    EXPECT_FALSE(first.IsSameAs(emitted));
    EXPECT_FALSE(emitted.IsSameAs(first));
}

TEST_F(FilterCommandsTest, BlockUndoKeepsAnAddressThatWasBlockedBefore)
{
    blocked_.Add("old@example.com");
    BlockAddressCommand fresh(EmailAddress("new@example.com"), blocked_);
    // Blocks an address that is already blocked under another case. Execute succeeds without
    // adding anything, so its Undo must not unblock the earlier entry.
    BlockAddressCommand again(EmailAddress("OLD@example.com"), blocked_);

    EXPECT_TRUE(fresh.Execute());
    EXPECT_TRUE(again.Execute());
    EXPECT_TRUE(blocked_.Contains("new@example.com"));

    again.Undo();
    fresh.Undo();
    EXPECT_FALSE(blocked_.Contains("new@example.com"));
    EXPECT_TRUE(blocked_.Contains("old@example.com"));
}

TEST_F(FilterCommandsTest, MessageCommandsHandTheRulesMailToTheMessenger)
{
    DataLayer::CRuleInMem rule;
    // The three mails have different subjects, and the send goes to inactive members only while
    // the forward goes to active ones only. Swapped messages or flags would therefore show in the
    // calls.
    rule.GetPredefinedMessage().GetMessage().SetSubject("News");
    rule.SetSendToInactiveMembers(1);
    rule.GetPredefinedMessageAddresses().push_back("owner@example.com");
    rule.SetForwardToActiveMembers(1);
    rule.GetForwardAddresses().push_back("Boss <boss@example.com>");
    rule.GetReplyMessage().GetMessage().SetSubject("Welcome");
    CMessage incoming;
    incoming.SetSubject("subscribe");
    const EmailAddress listAddress("Gardening <list@example.com>");

    SendMessageCommand send(rule, list_, "vars", listAddress, messenger_);
    ForwardMessageCommand forward(incoming, rule, list_, listAddress, messenger_);
    ReplyCommand reply(incoming, EmailAddress("Ann <ann@example.com>"), listAddress, rule, list_,
                       "reply vars", messenger_);
    ASSERT_TRUE(send.Execute());
    ASSERT_TRUE(forward.Execute());
    ASSERT_TRUE(reply.Execute());

    ASSERT_EQ(messenger_.calls.size(), 3u);
    const auto& sent = messenger_.calls[0];
    EXPECT_EQ(sent.operation, "SendMessage");
    EXPECT_EQ(sent.subject, "News");
    EXPECT_EQ(sent.listGuid, list_.GetGuid());
    EXPECT_FALSE(sent.toActive);
    EXPECT_TRUE(sent.toInactive);
    EXPECT_EQ(sent.addressLines, Strings{"owner@example.com"});
    EXPECT_EQ(sent.returnPath, "list@example.com");
    EXPECT_EQ(sent.jobName, "Predefined message");
    EXPECT_EQ(sent.variables, "vars");
    const auto& forwarded = messenger_.calls[1];
    EXPECT_EQ(forwarded.operation, "ForwardMessage");
    EXPECT_EQ(forwarded.subject, "subscribe");
    EXPECT_TRUE(forwarded.toActive);
    EXPECT_FALSE(forwarded.toInactive);
    // Unlike the return path, a forward address keeps its display name.
    EXPECT_EQ(forwarded.addressLines, Strings{"Boss <boss@example.com>"});
    EXPECT_EQ(forwarded.returnPath, "list@example.com");
    const auto& replied = messenger_.calls[2];
    EXPECT_EQ(replied.operation, "Reply");
    EXPECT_EQ(replied.subject, "Welcome");
    EXPECT_EQ(replied.addressLines, Strings{"subscribe"}); // the incoming message's subject
    EXPECT_EQ(replied.recipient, "Ann <ann@example.com>");
    EXPECT_EQ(replied.variables, "reply vars");

    EXPECT_EQ(send.GetSubject(), "News");
    EXPECT_EQ(forward.GetSubject(), "subscribe");
    EXPECT_EQ(reply.GetReplySubject(), "Welcome");
    EXPECT_EQ(reply.GetIncomingSubject(), "subscribe");
}

// A reply stamps the member found under the recipient's address, ignoring case, with the clock's
// time. Undo must write back the earlier time, not clear it.
TEST_F(FilterCommandsTest, ReplyStampsTheMembersLastReplyAndUndoPutsTheOldTimeBack)
{
    std::int32_t id = AddMember(list_, "ann@example.com");
    {
        auto member = list_.GetMembers().Load(id);
        member->SetLastReplyAt(time_from_string("2023-01-01 00:00:00"));
        list_.GetMembers().Update(*member);
    }
    DataLayer::CRuleInMem rule;
    ReplyCommand toMember(CMessage(), EmailAddress("ANN@example.com"), EmailAddress(), rule, list_,
                          "", messenger_);
    ReplyCommand toStranger(CMessage(), EmailAddress("bob@example.com"), EmailAddress(), rule,
                            list_, "", messenger_);
    auto lastReply = [&] { return list_.GetMembers().Load(id)->GetLastReplyAt(); };

    ASSERT_TRUE(toMember.Execute());
    EXPECT_EQ(lastReply(), time_from_string("2024-03-05 10:20:30"));
    ASSERT_TRUE(toStranger.Execute());
    // Replying to someone who is not a member sends the mail but must not create a member.
    EXPECT_EQ(MemberEmails(list_), Strings{"ann@example.com"});

    // This command stamped nobody, so undoing it must leave Ann's new time alone; only her own
    // command's undo brings back the 2023 value.
    toStranger.Undo();
    EXPECT_EQ(lastReply(), time_from_string("2024-03-05 10:20:30"));
    toMember.Undo();
    EXPECT_EQ(lastReply(), time_from_string("2023-01-01 00:00:00"));
    EXPECT_EQ(messenger_.calls.size(), 2u); // mail is dropped by the messenger's discard
}

} // namespace
