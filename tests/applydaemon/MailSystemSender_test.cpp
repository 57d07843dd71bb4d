// Mail that a mail system sent, or that comes from a mailbox taking no answers, gets no reply and
// makes nobody a member, whatever the list's rules say; each refusal is a line in the log naming
// the list. A person's request whose mail program names postmaster@ as its Sender is theirs. A
// sender field whose name holds a bare comma still names one mailbox.
#include "applydaemon/MailSystemSender.h"

#include "FilterFixture.h"

#include "applydaemon/AutoReplySettings.h"
#include "applydaemon/LeadSettings.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace ApplyDaemon;
using DataLayer::CRuleInMem;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

CMimeHeader Header(const std::string& text)
{
    CMimeHeader header;
    header.Parse(text);
    return header;
}

TEST(MailSystemSender, TellsMailSystemsAndNoReplyMailboxesFromPeople)
{
    struct Case {
        const char* header;
        const char* sender; // as the rules took it
        const char* reason; // "" for a person's message
    };
    const Case cases[] = {
        {"Return-Path: <>\nFrom: ann@example.org\n", "ann@example.org",
         "the message has a null return path"},
        {"Return-Path: < >\nFrom: ann@example.org\n", "ann@example.org",
         "the message has a null return path"},
        {"Return-Path: <ann@example.org>\nFrom: Ann <ann@example.org>\n", "ann@example.org", ""},
        {"From: Mail Delivery Subsystem <MAILER-DAEMON@mx.example.org>\n",
         "MAILER-DAEMON@mx.example.org", "MAILER-DAEMON@mx.example.org is a mail system's address"},
        {"From: Mailer_Daemon+x@example.org\n", "Mailer_Daemon+x@example.org",
         "Mailer_Daemon+x@example.org is a mail system's address"},
        {"Return-Path: <MAILER-DAEMON>\nFrom: ann@example.org\n", "ann@example.org",
         "MAILER-DAEMON is a mail system's address"},
        // "Sender" names who sent for the author: a family's catch-all account sends as
        // postmaster@ too. It speaks for a mail system beside a notice's other marks only.
        {"From: ann@example.org\nSender: Postmaster <postmaster@example.org>\n",
         "ann@example.org", ""},
        {"From: ann@example.org\nSender: Postmaster <postmaster@example.org>\n"
         "Auto-Submitted: auto-generated\n",
         "ann@example.org", "postmaster@example.org is a mail system's address"},
        {"From: ann@example.org\nSender: postmaster@example.org\n"
         "Content-Type: multipart/report; report-type=delivery-status; boundary=b\n",
         "ann@example.org", "postmaster@example.org is a mail system's address"},
        {"From: MicrosoftExchange329e71ec88ae4615bbc36ab6ce41109e@example.com\n",
         "MicrosoftExchange329e71ec88ae4615bbc36ab6ce41109e@example.com",
         "MicrosoftExchange329e71ec88ae4615bbc36ab6ce41109e@example.com is a mail system's "
         "address"},
        {"From: Shop <no-reply@shop.example.com>\n", "no-reply@shop.example.com",
         "no-reply@shop.example.com takes no replies"},
        {"From: DoNotReply@example.com\n", "DoNotReply@example.com",
         "DoNotReply@example.com takes no replies"},
        // A web form mails from a no-reply box; the rules took the person from its text.
        {"From: noreply@forms.example.com\n", "ann@example.org", ""},
        {"From: mailer.fan@example.org\n", "mailer.fan@example.org", ""},
        {"From: daemon.smith@example.org\n", "daemon.smith@example.org", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindMachineSender(Header(c.header), c.sender), c.reason) << c.header;
}

class MailSystemMail : public filtertest::FilterFixture {
protected:
    // Replies to everyone and, with its throttle, makes each sender a member.
    DataLayer::CMailingList NewAutoresponder()
    {
        DataLayer::CMailingList list = NewList("Away", DataLayer::kindAutoresponder);
        list.SetIntField(DataLayer::ListColumn::bounceHandling, 0);
        CRuleInMem reply;
        EXPECT_TRUE(LoadAutoReplyRule(list, reply));
        reply.SetEnabled(1);
        reply.SetReply(1);
        reply.GetReplyMessage().SetBody("Thanks for writing.", false);
        EXPECT_TRUE(SaveAutoReplyRule(reply, list));
        EXPECT_TRUE(SetReplyThrottle(std::chrono::hours(24), list));
        return list;
    }
    // Double opt-in, bounce handling off: every message reaches the rules.
    DataLayer::CMailingList NewOptInList(const std::string& senderHeader = "")
    {
        DataLayer::CMailingList list = NewList("Garden News");
        list.SetIntField(DataLayer::ListColumn::bounceHandling, 0);
        list.SetField(DataLayer::ListColumn::senderHeader, senderHeader);
        EXPECT_TRUE(SetAddLeadConfirmation(true, list));
        EXPECT_TRUE(SetAddLeadEnabled(true, list));
        return list;
    }
    static CMessage Fixture(const std::string& name)
    {
        CMessage message;
        message.Parse(testsupport::ReadFileBytes(testsupport::FixturePath("bounces/" + name)));
        return message;
    }
};

// Reports of three mail systems, none marked as sent automatically: the reply and the
// subscription of either list's rules are refused, each with a line naming the list and why.
// A person's request on the same lists is answered and subscribed.
TEST_F(MailSystemMail, ReportsGetNoReplyAndMakeNoMember)
{
    DataLayer::CMailingList lists[] = {NewAutoresponder(), NewOptInList()};
    for (const char* report : {"qmail_no_mailbox.eml", "mdaemon_permanent_failure.eml",
                               "groupwise_user_not_found.eml"}) {
        for (DataLayer::CMailingList& list : lists) {
            SCOPED_TRACE(std::string(report) + " on " + list.GetName());
            testsupport::LogCapture log;
            messenger_.calls.clear();
            filter_.Apply(Fixture(report), list);
            const std::vector<std::string> texts = filter_.Commit();

            EXPECT_THAT(messenger_.Operations(), IsEmpty());
            EXPECT_THAT(MemberEmails(list), IsEmpty());
            const std::string kind = list.GetKindName(true) + " \"" + list.GetName() + "\": ";
            for (const char* refused : {"Reply not sent", "Not subscribed"}) {
                const std::string why =
                    std::string(refused) + ": the message has a null return path.";
                EXPECT_THAT(texts, Contains(why));
                EXPECT_TRUE(log.Has(kind + why)) << kind + why;
            }
        }
    }
    for (DataLayer::CMailingList& list : lists) {
        messenger_.calls.clear();
        filter_.Apply(MakeMessage("Dan Reed <dan@example.org>", "subscribe"), list);
        filter_.Commit();
        EXPECT_THAT(messenger_.Operations(), ElementsAre("Reply")) << list.GetName();
        EXPECT_THAT(MemberEmails(list), ElementsAre("dan@example.org")) << list.GetName();
    }
}

// Bounce rules stay: a mail system's report still makes the member it names inactive, but no
// report makes anyone active.
TEST_F(MailSystemMail, MakingInactiveStaysButMakingActiveIsRefused)
{
    for (int mode : {1, 0}) {
        DataLayer::CMailingList list = NewBareList(mode == 0 ? "Activating" : "Deactivating");
        list.SetIntField(DataLayer::ListColumn::bounceHandling, 0);
        AddMember(list, "ann@example.org", "", mode != 0);
        CRuleInMem rule = Rule("Member mode");
        rule.SetChangeMemberMode(1);
        rule.SetMemberMode(mode);
        rule.GetParseFields() = {{"Email", "Final-Recipient: rfc822; *([^ \\n]+)", "$1", ""}};
        AddRule(list, rule);
        filter_.Apply(MakeMessage("MAILER-DAEMON@mx.example.org", "failure notice", "x\n",
                                  "Final-Recipient: rfc822; ann@example.org\n"),
                      list);
        const std::vector<std::string> texts = filter_.Commit();
        EXPECT_FALSE(list.GetMembers().LoadByEmail("ann@example.org")->IsActive())
            << "mode " << mode;
        EXPECT_THAT(texts, ElementsAre(mode == 0 ? "Not made active: MAILER-DAEMON@mx.example.org "
                                                   "is a mail system's address."
                                                 : "ann@example.org is inactive and won't "
                                                   "receive emails."));
    }
}

// "From: Smith, John <john@example.com>", as some mail programs write it, is one sender, whichever
// header the list reads its senders from.
TEST_F(MailSystemMail, ASenderNameWithABareCommaSubscribesTheOneAddress)
{
    struct Case {
        const char* senderHeader;
        const char* header;
    };
    const Case cases[] = {
        {"", "From: Smith, John <john@example.com>\n"},
        {"From", "From: Smith, John <john@example.com>\n"},
        {"Reply-To", "From: web@example.com\nReply-To: Smith, John <john@example.com>\n"},
    };
    for (const Case& c : cases) {
        DataLayer::CMailingList list = NewOptInList(c.senderHeader);
        CMessage message;
        message.Parse(std::string(c.header) + "To: list@example.org\nSubject: subscribe\n\nHi\n");
        filter_.Apply(message, list);
        filter_.Commit();
        EXPECT_THAT(MemberEmails(list), ElementsAre("john@example.com")) << c.header;
        auto member = list.GetMembers().LoadByEmail("john@example.com");
        ASSERT_NE(member, nullptr) << c.header;
        EXPECT_EQ(member->GetFullName(), "Smith, John") << c.header;
        EXPECT_EQ(messenger_.calls.back().recipient, "\"Smith, John\" <john@example.com>")
            << "the confirmation goes to the address, not to \"Smith\"";
    }
}

} // namespace
