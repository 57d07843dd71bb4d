/*
 * Sends whole messages through Filter::Apply and Filter::Commit and checks what the matching rules
 * do to members, replies, forwards and the block list. Apply reports whether the message was
 * handled and whether it should be deleted from the server; Commit, called after it, returns one
 * line of text for each action in the order the actions ran. Nothing is really delivered: the
 * fixture's messenger records its calls, and the tests read recipients, return paths and variables
 * from them. Rules come either from the list's settings (joining, leaving, auto reply) or are
 * built field by field and added to a bare list.
 */
#include "applydaemon/AutoReplySettings.h"
#include "applydaemon/Filter.h"
#include "applydaemon/LeadSettings.h"

#include "FilterFixture.h"

#include "datalayer/MergeVariableArchive.h"
#include "datalayer/PrivateHeaders.h"
#include "engine/TrackingIdAssignment.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "utility/runtime/ZqkException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace ApplyDaemon;
using DataLayer::CRuleInMem;
using testing::ElementsAre;

namespace {

// SetUp gives this id an address and UseListAccount points a list at it; both must use the same id
// or the return path would have nothing to resolve to.
constexpr std::int64_t kListAccount = 41;

// Adds two things to the shared filter fixture: an incoming account that a list can use for its
// bounces, and a way to read the merge variables handed to the messenger.
class RuleActions : public filtertest::FilterFixture {
protected:
    void SetUp() override
    {
        // The base class prepares the state first; the account is then added on top of it.
        FilterFixture::SetUp();
        accounts_.addresses[kListAccount] = "News <news@example.org>";
    }

    // The list handles its bounces through its incoming account, whose address is then the
    // return path of what its rules send.
    void UseListAccount(DataLayer::CMailingList& list)
    {
        list.SetIncomingAccountId(kListAccount);
        list.SetIntField(DataLayer::ListColumn::bounceHandling, 1);
    }

    // The variable as the messenger will see it in the variables handed over.
    static std::string VariableOf(const filtertest::MessengerCall& call, const std::string& name)
    {
        // LoadVariables fills the same store that GetVariable reads, so the value is copied out
        // before ClearVariables empties it. Clearing also keeps the variables of one call from
        // answering a question about another.
        LoadVariables(call.variables);
        std::string value = GetVariable(name);
        ClearVariables();
        return value;
    }
};

// Two messages make one story: the first adds Ann as an inactive member and asks her to confirm,
// the second quotes the tracking id and makes her active.
TEST_F(RuleActions, SubscribeAndReplyWithDoubleOptInThenTheConfirmingAnswer)
{
    DataLayer::CMailingList list = NewList("News");
    UseListAccount(list);
    ASSERT_TRUE(SetAddLeadEnabled(true, list));
    ASSERT_TRUE(SetAddLeadConfirmation(true, list));

    // The stored name "Ann Lee" can only come from the display name of this From line, as the list
    // has no members yet.
    ApplyResult result = filter_.Apply(MakeMessage("Ann Lee <ann@example.com>", "subscribe"), list);
    EXPECT_TRUE(result.Handled);
    // ElementsAre checks the order too: the member is added, then the reply is made, then the
    // inactive state is reported. The subject is reported as a template, with $(List-Name) not
    // filled in.
    EXPECT_THAT(filter_.Commit(),
                ElementsAre("ann@example.com added to \"News\".",
                            "Replying with message \"Please confirm your subscription to "
                            "$(List-Name)\".",
                            "ann@example.com is inactive and won't receive emails."));
    // Loaded from the list after Commit, so the checks below see what was stored and not an object
    // the filter still holds.
    auto member = list.GetMembers().LoadByEmail("ann@example.com");
    ASSERT_TRUE(member);
    EXPECT_EQ(member->GetFullName(), "Ann Lee");
    EXPECT_FALSE(member->IsActive());
    EXPECT_FALSE(member->GetLastReplyAt().is_special()) << "the reply found the new member";
    EXPECT_NE(member->GetOptInHeaders().find("Subject: subscribe"), std::string::npos);
    EXPECT_THAT(LiveActions(list), ElementsAre("ann@example.com|Subscribe|0"));

    ASSERT_EQ(messenger_.calls.size(), 1u);
    const filtertest::MessengerCall& reply = messenger_.calls[0];
    EXPECT_EQ(reply.operation, "Reply");
    EXPECT_EQ(reply.recipient, "Ann Lee <ann@example.com>");
    EXPECT_EQ(reply.returnPath, "news@example.org");
    // The subscription date can reach the reply's variables only if the member exists by the time
    // they are collected.
    EXPECT_FALSE(VariableOf(reply, "Subscribe-Date").empty())
        << "the reply is composed after the subscription";
    EXPECT_EQ(VariableOf(reply, "List-Name"), "News");

    // The confirmation went out with a tracking id; the answer quotes it.
    CMessage confirmation;
    // The messenger only records, so the test builds the confirmation itself. It must be addressed
    // to Ann, since a tracking id is accepted only from the address the message went to, and
    // AddTrackingId must run before GetSubject, because the id travels in the subject.
    confirmation.Parse("From: news@example.org\nTo: ann@example.com\nSubject: Please confirm\n\nx\n");
    AddTrackingId(confirmation);
    result = filter_.Apply(
        MakeMessage("ann@example.com", "Re: " + confirmation.GetSubject()), list);
    EXPECT_TRUE(result.Handled);
    EXPECT_THAT(filter_.Commit(),
                ElementsAre("ann@example.com is active and will receive emails."));
    EXPECT_TRUE(list.GetMembers().LoadByEmail("ann@example.com")->IsActive());
    // Still the one call from the first message: the confirming answer is not answered with
    // another request to confirm.
    EXPECT_EQ(messenger_.calls.size(), 1u);
}

// The reply greets someone who is no longer on the list when the test looks, so the member's data
// has to be kept for the reply even though the member is removed.
TEST_F(RuleActions, UnsubscribeAndReplyGreetTheRemovedMemberByTheStoredName)
{
    DataLayer::CMailingList list = NewList("Garden");
    AddMember(list, "bob@example.com", "Robert Stored");
    // The rule is loaded from the list, changed in memory and saved back; the filter works from
    // the list, so the changes count only once SaveLeadRemovalRule has succeeded.
    CRuleInMem removal;
    ASSERT_TRUE(LoadLeadRemovalRule(list, removal));
    removal.SetEnabled(1);
    removal.SetReply(1);
    removal.GetReplyMessage().SetBody("Goodbye $(Full-Name)", false);
    removal.GetReplyMessage().GetMessage().SetSubject("You have left");
    ASSERT_TRUE(SaveLeadRemovalRule(removal, list));
    std::vector<std::string> removed;
    // Address and list name are joined into one string, so a single comparison checks both, and a
    // second signal for the same removal would show up as an extra element.
    unsubscribed_.connect([&](const std::string& email, const DataLayer::CMailingList& from) {
        removed.push_back(email + " " + from.GetName());
    });

    // The display name "B." differs from the stored "Robert Stored" on purpose: the checks on
    // Full-Name and on the recipient can then tell which of the two was used.
    ApplyResult result = filter_.Apply(MakeMessage("B. <bob@example.com>", "remove me"), list);
    EXPECT_TRUE(result.Handled);
    EXPECT_THAT(filter_.Commit(), ElementsAre("bob@example.com removed from \"Garden\".",
                                              "Replying with message \"You have left\"."));
    EXPECT_TRUE(MemberEmails(list).empty());
    EXPECT_THAT(removed, ElementsAre("bob@example.com Garden"));
    EXPECT_THAT(LiveActions(list), ElementsAre("bob@example.com|Unsubscribe|1"));
    ASSERT_EQ(messenger_.calls.size(), 1u);
    EXPECT_EQ(VariableOf(messenger_.calls[0], "Full-Name"), "Robert Stored");
    EXPECT_EQ(messenger_.calls[0].recipient, "Robert Stored <bob@example.com>");
    EXPECT_EQ(messenger_.calls[0].returnPath, "") << "the list does not handle bounces";
}

// Both messages come from the same address well within the one-hour throttle, so the second gets
// no reply.
TEST_F(RuleActions, AnAutoresponderRepliesOncePerThrottle)
{
    DataLayer::CMailingList list = NewList("Info", DataLayer::kindAutoresponder);
    ASSERT_TRUE(SetReplyThrottle(std::chrono::hours(1), list));
    CRuleInMem autoReply;
    ASSERT_TRUE(LoadAutoReplyRule(list, autoReply));
    autoReply.SetReply(1);
    autoReply.GetReplyMessage().SetBody("Thanks", false);
    ASSERT_TRUE(SaveAutoReplyRule(autoReply, list));

    // The first message is committed before the second is applied, so the second one meets a
    // sender who has already been answered.
    filter_.Apply(MakeMessage("cat@example.com", "Question"), list);
    filter_.Commit();
    filter_.Apply(MakeMessage("cat@example.com", "Another question"), list);
    filter_.Commit();
    // Compares the whole list of operations, so a second reply or any other call would fail it.
    // The member check after it shows that the sender was added once, not once per message.
    EXPECT_EQ(messenger_.Operations(), std::vector<std::string>{"Reply"});
    EXPECT_THAT(MemberEmails(list), ElementsAre("cat@example.com"));
}

// Turns on all the overrides in one rule, each with its own text, so a value that lands in the
// wrong field is noticed.
TEST_F(RuleActions, AForwardedCopyTakesTheOverridesAndThePrefix)
{
    DataLayer::CMailingList list = NewBareList("Fwd list");
    UseListAccount(list);
    CRuleInMem rule = Rule("Forward");
    rule.SetForward(1);
    rule.SetForwardToActiveMembers(1);
    rule.GetForwardAddresses().push_back("boss@example.org");
    rule.SetOverrideFrom(1);
    rule.SetFromOverrideText("$(Full-Name) via list <news@example.org>");
    rule.SetOverrideReplyTo(1);
    rule.SetReplyToOverrideText("replies@example.org");
    rule.SetOverrideTo(1);
    rule.SetToOverrideText("$(Email)");
    rule.SetOverrideSubject(1);
    rule.SetSubjectOverrideText("$(Original-Subject) (forwarded)");
    rule.SetOverrideReturnPath(1);
    rule.SetReturnPathText("$(Email)");
    rule.SetSignMessage(1);
    rule.SetAddSubjectPrefix(1);
    AddRule(list, rule);

    // The CC and BCC headers are there to be dropped; the copy is checked below to have neither,
    // so the original's other recipients are not addressed again.
    CMessage message = MakeMessage("Ann <ann@example.com>", "Hello", "Body\n",
                                   "CC: cc@example.com\nBCC: bcc@example.com\n");
    ApplyResult result = filter_.Apply(message, list);
    EXPECT_TRUE(result.Handled);
    // The report names the subject with the prefix but without the subject override, which travels
    // separately in the copy.
    EXPECT_THAT(filter_.Commit(), ElementsAre("Forwarding message \"[Fwd list] Hello\"."));
    ASSERT_EQ(messenger_.forwarded.size(), 1u);
    const CMessage& copy = messenger_.forwarded[0];
    EXPECT_EQ(copy.GetSubject(), "[Fwd list] Hello");
    EXPECT_EQ(GetFromOverride(copy), "Ann via list <news@example.org>");
    EXPECT_EQ(GetReplyToOverride(copy), "replies@example.org") << "Reply-To wins over From";
    EXPECT_EQ(GetToOverride(copy), "ann@example.com");
    // $(Original-Subject) stands for the subject as it arrived. "Hello" therefore gives "Hello
    // (forwarded)" without "[Fwd list]", although the copy's own subject has the prefix.
    EXPECT_EQ(GetSubjectOverride(copy), "Hello (forwarded)");
    EXPECT_EQ(copy.GetHeader(kReturnPathOverrideField), "$(Email)") << "used as stored";
    EXPECT_TRUE(GetShouldAddTrackingId(copy));
    EXPECT_EQ(copy.GetHeader("X-List-Name"), "Fwd list");
    EXPECT_EQ(copy.GetHeader("CC"), "");
    EXPECT_EQ(copy.GetHeader("BCC"), "");
    // The call is read before the next Apply, which may add to the same vector and leave this
    // reference dangling.
    const filtertest::MessengerCall& call = messenger_.calls.at(0);
    EXPECT_TRUE(call.toActive);
    EXPECT_FALSE(call.toInactive);
    EXPECT_THAT(call.addressLines, ElementsAre("boss@example.org"));
    EXPECT_EQ(call.returnPath, "news@example.org");

    // A subject that holds the prefix anywhere keeps it once.
    messenger_.forwarded.clear();
    filter_.Apply(MakeMessage("ann@example.com", "Re: [Fwd list] Hello"), list);
    filter_.Commit();
    ASSERT_EQ(messenger_.forwarded.size(), 1u);
    EXPECT_EQ(messenger_.forwarded[0].GetSubject(), "Re: [Fwd list] Hello");
}

// A conversion that fails costs the forward only: the rule goes on with its other actions, and the
// message still counts as handled because the sender is blocked.
TEST_F(RuleActions, AForwardWhoseConversionFailsIsSkippedWithItsWarning)
{
    DataLayer::CMailingList list = NewBareList("Plain");
    CRuleInMem rule = Rule("Forward plain");
    rule.SetForward(1);
    rule.SetConvertToPlainText(1);
    rule.SetBlockSender(1);
    AddRule(list, rule);
    CMessage picture;
    // The whole message is one PNG image, so it has no text that could become text/plain.
    picture.Parse("From: pix@example.com\nSubject: Pic\nContent-Type: image/png\n"
                  "Content-Transfer-Encoding: base64\n\niVBORw0KGgo=\n");

    // Created before Apply, so that a warning logged during it is caught.
    testsupport::LogCapture log;
    ApplyResult result = filter_.Apply(picture, list);
    EXPECT_TRUE(result.Handled);
    EXPECT_TRUE(messenger_.forwarded.empty());
    EXPECT_TRUE(log.Has("The message cannot be converted to text/plain format."));
    EXPECT_TRUE(blocked_.Contains("pix@example.com")) << "the rule's other actions still run";
}

// Joins run before leaves. "First" is named in both, so the member is added to it and then
// removed, and the list ends empty.
TEST_F(RuleActions, OtherListsAreJoinedAndLeftByGuid)
{
    DataLayer::CMailingList current = NewBareList("Current");
    DataLayer::CMailingList first = NewBareList("First");
    DataLayer::CMailingList second = NewBareList("Second");
    DataLayer::CMailingList old = NewBareList("Old");
    AddMember(old, "dora@example.com");
    CRuleInMem rule = Rule("Move");
    rule.SetSubscribeToOtherLists(1);
    // The entries are separated by "; " and by a line break here, and by a comma in the list of
    // those to leave. The all-zero GUID in the middle belongs to no list: it is logged and
    // skipped, and "Second" after it is still joined.
    rule.SetOtherListsToJoin(first.GetGuid() + "; {00000000-0000-0000-0000-000000000000}\n" +
                             second.GetGuid());
    rule.SetUnsubscribeFromOtherLists(1);
    rule.SetOtherListsToLeave(old.GetGuid() + "," + first.GetGuid());
    AddRule(current, rule);

    testsupport::LogCapture log;
    ApplyResult result = filter_.Apply(MakeMessage("Dora D <dora@example.com>", "x"), current);
    EXPECT_TRUE(result.Handled);
    EXPECT_TRUE(log.Has("Cannot subscribe \"dora@example.com\"; the mailing list does not exist "
                        "anymore."));
    // Read before Commit is called: the memberships have changed by the end of Apply.
    EXPECT_THAT(MemberEmails(second), ElementsAre("dora@example.com"));
    EXPECT_EQ(second.GetMembers().LoadByEmail("dora@example.com")->GetFullName(), "")
        << "the name comes from the current list, where Dora is no member";
    EXPECT_TRUE(MemberEmails(old).empty());
    EXPECT_TRUE(MemberEmails(first).empty()) << "joined, then left as the rule says";
    EXPECT_TRUE(MemberEmails(current).empty());
    // Joins come in the order of the entries, then leaves in theirs. The unknown GUID adds no
    // line, and "First" appears once in each half.
    EXPECT_THAT(filter_.Commit(), ElementsAre("dora@example.com added to \"First\".",
                                              "dora@example.com added to \"Second\".",
                                              "dora@example.com removed from \"Old\".",
                                              "dora@example.com removed from \"First\"."));
}

// The counterpart of the empty name above: Eva is a member of the current list, so her stored name
// goes with her, and the From line's "Someone Else" is ignored.
TEST_F(RuleActions, AMemberJoiningAnotherListTakesItsData)
{
    DataLayer::CMailingList current = NewBareList("From here");
    DataLayer::CMailingList other = NewBareList("To there");
    AddMember(current, "eva@example.com", "Eva Stored");
    CRuleInMem rule = Rule("Join");
    rule.SetSubscribeToOtherLists(1);
    rule.SetOtherListsToJoin(other.GetGuid());
    AddRule(current, rule);

    filter_.Apply(MakeMessage("Someone Else <eva@example.com>", "x"), current);
    auto joined = other.GetMembers().LoadByEmail("eva@example.com");
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->GetFullName(), "Eva Stored");
}

// Two rules are tried one after the other on the same list: one that only deletes from the server
// and one that sends a predefined message.
TEST_F(RuleActions, SmallerActions)
{
    DataLayer::CMailingList list = NewBareList("Small");
    UseListAccount(list);
    CRuleInMem remove = Rule("Remove only");
    remove.SetRemoveFromServer(1);
    AddRule(list, remove);
    ApplyResult result = filter_.Apply(MakeMessage("a@example.com", "x"), list);
    EXPECT_TRUE(result.DeleteFromServer);
    EXPECT_FALSE(result.Handled) << "removal alone is no action on the message";

    // The first rule is removed, so the second message meets the predefined message rule alone.
    list.GetRules().DeleteAll([] {});
    CRuleInMem predefined = Rule("Predefined");
    predefined.SetSendPredefinedMessage(1);
    predefined.SetSendToInactiveMembers(1);
    predefined.GetPredefinedMessage().SetBody("News", false);
    predefined.GetPredefinedMessage().GetMessage().SetSubject("Bulletin");
    predefined.GetPredefinedMessageAddresses().push_back("$(Email)");
    AddRule(list, predefined);
    // filter_ has applied a message that was never committed. A new Filter over the same
    // collaborators starts without it, so its Commit can list only the bulletin.
    Filter filter(accounts_, lists_, messenger_, blocked_, banned_, unsubscribed_);
    result = filter.Apply(MakeMessage("a@example.com", "x"), list);
    EXPECT_TRUE(result.Handled);
    EXPECT_THAT(filter.Commit(), ElementsAre("Queued for delivery message \"Bulletin\"."));
    // Being the first call recorded, it also shows that the rule which only removes from the
    // server sent nothing.
    const filtertest::MessengerCall& call = messenger_.calls.at(0);
    EXPECT_EQ(call.operation, "SendMessage");
    EXPECT_EQ(call.jobName, "Predefined message");
    EXPECT_EQ(call.returnPath, "news@example.org");
    EXPECT_FALSE(call.toActive);
    EXPECT_TRUE(call.toInactive);
    EXPECT_EQ(VariableOf(call, "Email"), "a@example.com");
}

// The one to remove is the recipient the report says failed, not the sender of the report, so the
// member added here must be the address inside the fixture file.
TEST_F(RuleActions, ABounceRuleActsOnTheBouncedAddress)
{
    DataLayer::CMailingList list = NewBareList("Bounces by rule");
    AddMember(list, "frank@example.org.au");
    CRuleInMem rule = Rule("Remove bounced");
    rule.SetShouldBeBounce(1);
    // The value for undeliverable mail; the same fixture file does not match a rule that asks for
    // 1.
    rule.SetBounceClasses(2);
    rule.SetUnsubscribe(1);
    AddRule(list, rule);
    CMessage bounce;
    bounce.Parse(testsupport::ReadFileBytes(
        testsupport::FixturePath("bounces/postfix_local_final_recipient.eml")));

    EXPECT_TRUE(filter_.Apply(bounce, list).Handled);
    EXPECT_THAT(filter_.Commit(),
                ElementsAre("frank@example.org.au removed from \"Bounces by rule\"."));
    EXPECT_TRUE(MemberEmails(list).empty());
}

// The message has no From line, so there is nobody to subscribe. Apply must throw instead of
// reporting success, and the error must name the rule.
TEST_F(RuleActions, ASubscriptionThatCannotTakeEffectIsAnError)
{
    DataLayer::CMailingList list = NewBareList("Strict");
    CRuleInMem rule = Rule("Join");
    rule.SetSubscribe(1);
    AddRule(list, rule);
    CMessage noSender;
    noSender.Parse("To: list@example.org\nSubject: x\n\nbody\n");
    try {
        filter_.Apply(noSender, list);
        // Reached only if Apply returns normally. FAIL records the failure and leaves the test, so
        // the last check is skipped in that case.
        FAIL() << "no error";
    } catch (const CZqkException& error) {
        EXPECT_EQ(error.GetMessage(), "Error applying rule \"Join\"");
    }
    EXPECT_TRUE(MemberEmails(list).empty());
}

} // namespace
