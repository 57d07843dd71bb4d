/*
 * Exercises the reading of bounce messages, from result codes and the list's removal choice,
 * through ClassifyBounceMessage on whole mails, to the helpers that find status codes, delivery
 * status fields and failed recipients. The mails are mostly written in place as tables of
 * ClassificationCase, joined from a header, a notice and a returned copy that the rows of one test
 * share; ExpectClassifications runs such a table and compares severity and recipients. Rows do not
 * depend on each other. Many tables set a notice beside a person's letter with the same failure
 * words, so a change to the rules for one has to be checked against the other.
 */
#include "applydaemon/AddressScan.h"
#include "applydaemon/BounceClass.h"
#include "applydaemon/ClassifyBounce.h"
#include "applydaemon/DeliveryStatus.h"
#include "applydaemon/FailedRecipientLines.h"
#include "applydaemon/StatusCodes.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace {

using namespace ApplyDaemon;

// The code alone does not settle the class. MailboxFull and TransientFailure become Undeliverable
// when the report's text contains "permanent" and stay TemporaryFailure without it. For other
// codes the word changes nothing: AutoReply with "permanent" is still NotABounce, and
// NotAboutRecipient with it is still OtherReport.
TEST(BounceClass, ResultCodesMapToTheListsClasses)
{
    struct Case {
        // A plain int, so that rows can also hold bare numbers such as 70 and 99. Both fall to
        // OtherReport, 70 even though "permanently" in its text contains the word that lifts a
        // full mailbox.
        int code;
        const char* reportText;
        BounceClass expected;
    };
    const Case cases[] = {
        {BounceCode::NotAReport, "", NotABounce},
        {BounceCode::AutoReply, "permanent", NotABounce},
        {BounceCode::Receipt, "", NotABounce},
        {BounceCode::RecipientUnknown, "", Undeliverable},
        {BounceCode::DomainNotFound, "", Undeliverable},
        {BounceCode::MailboxDisabled, "", Undeliverable},
        {BounceCode::PermanentFailure, "", Undeliverable},
        {BounceCode::RefusedAsSpam, "", SenderBlocked},
        {BounceCode::SenderListed, "", SenderBlocked},
        {BounceCode::SenderUnauthenticated, "", SenderBlocked},
        {BounceCode::RefusedByPolicy, "", SenderBlocked},
        {BounceCode::SenderAddressRefused, "", SenderBlocked},
        {BounceCode::MailboxFull, "This is a permanent error.", Undeliverable},
        {BounceCode::MailboxFull, "Permanent failure", TemporaryFailure}, // case counts
        {BounceCode::TransientFailure, "given up: permanent", Undeliverable},
        {BounceCode::TransientFailure, "", TemporaryFailure},
        {BounceCode::HostUnreachable, "connection timed out", TemporaryFailure},
        {BounceCode::NotAboutRecipient, "permanent", OtherReport},
        {70, "fails permanently", OtherReport},
        {99, "", OtherReport},
    };
    // The rows have no names, so a failure prints the code and the text to tell which one it was.
    for (const Case& c : cases)
        EXPECT_EQ(BounceClassFromCode(c.code, c.reportText), c.expected)
            << c.code << " " << c.reportText;
}

// The last argument is a sum of bits, one for each class a list may remove: 1 for Undeliverable, 2
// for SenderBlocked, 4 for TemporaryFailure. Each class is tried with its own bit alone and with
// the other two together: 6 is 2 + 4 and keeps an undeliverable address, 5 is 1 + 4 and keeps a
// blocked one, 3 is 1 + 2 and keeps a temporary one.
TEST(BounceClass, ListRemovesOnlyTheChosenClasses)
{
    const std::string address = "ann@example.com";
    EXPECT_TRUE(ShouldUnsubscribeBounce(Undeliverable, address, 1));
    EXPECT_FALSE(ShouldUnsubscribeBounce(Undeliverable, "", 7)); // no address, nobody to remove
    EXPECT_FALSE(ShouldUnsubscribeBounce(Undeliverable, address, 6));
    EXPECT_TRUE(ShouldUnsubscribeBounce(SenderBlocked, address, 2));
    EXPECT_FALSE(ShouldUnsubscribeBounce(SenderBlocked, address, 5));
    EXPECT_TRUE(ShouldUnsubscribeBounce(TemporaryFailure, address, 4));
    EXPECT_FALSE(ShouldUnsubscribeBounce(TemporaryFailure, address, 3));
    // OtherReport and NotABounce have no bit of their own, so even 7, with all three set, removes
    // nobody for them.
    EXPECT_FALSE(ShouldUnsubscribeBounce(OtherReport, address, 7));
    EXPECT_FALSE(ShouldUnsubscribeBounce(NotABounce, address, 7));
    // With no bit set the list removes nobody, not even for the hardest class.
    EXPECT_FALSE(ShouldUnsubscribeBounce(Undeliverable, address, 0));
}

TEST(ClassifyBounce, NotABounceLeavesTheAddressAlone)
{
    std::string plain =
        "From: ann@example.com\nTo: news@example.org\nSubject: subscribe\n\nsubscribe\n";
    // Both outputs start with values that tell what the call did. The class starts as
    // Undeliverable, so NotABounce afterwards proves that it was written; the address starts as a
    // marker word, which must survive. A caller that reuses one string for several messages
    // therefore has to clear it, or an earlier address stays in it.
    BounceClass bounceClass = Undeliverable;
    std::string address = "untouched";
    ClassifyBounce(plain, bounceClass, address);
    EXPECT_EQ(bounceClass, NotABounce);
    EXPECT_EQ(address, "untouched");

    std::string bounce =
        testsupport::ReadFileBytes(testsupport::FixturePath("bounces/postfix_user_unknown.eml"));
    // The class still holds NotABounce from the call before, so the Undeliverable expected below
    // can come only from this message.
    address.clear();
    ClassifyBounce(bounce, bounceClass, address);
    EXPECT_EQ(bounceClass, Undeliverable);
    EXPECT_EQ(address, "tom.baker@example.net");
}

// The field names every failed recipient when the text names none: each one is reported.
TEST(ClassifyBounce, TakesEveryAddressOfTheFailedRecipientsField)
{
    // The two failed addresses stand in the X-Failed-Recipients field and nowhere else: the text
    // speaks of "one or more of its recipients" without a name, and the copy at the end names the
    // list alone. If the field were not read, there would be no address to report.
    const std::string notice =
        "From: Mail Delivery System <Mailer-Daemon@mx.example.net>\n"
        "To: news@lists.example.org\n"
        "Subject: Mail delivery failed: returning message to sender\n"
        "X-Failed-Recipients: ann@example.com, bob@example.org\n"
        "\n"
        "This message was created automatically by mail delivery software.\n"
        "\n"
        "A message that you sent could not be delivered to one or more of its\n"
        "recipients. This is a permanent error.\n"
        "\n"
        "------ This is a copy of the message, including all the headers. ------\n"
        "From: news@lists.example.org\n"
        "Subject: News\n";
    const BounceClassification result = ClassifyBounceMessage(notice);
    // Any bounce class will do here, as the test is about the recipients and not about how hard
    // the failure is.
    EXPECT_NE(result.bounceClass, NotABounce);
    // The order is that of the field. The parentheses around the vector are needed, because the
    // preprocessor would take the comma inside the braces for the end of a macro argument.
    EXPECT_EQ(result.recipients, (std::vector<std::string>{"ann@example.com", "bob@example.org"}));
}

TEST(ClassifyBounce, ReadsAReportBehindALongNotification)
{
    // Exchange writes kilobytes of HTML before the report: beyond the first ten thousand
    // characters that a fixed buffer would have read.
    std::string text =
        testsupport::ReadFileBytes(testsupport::FixturePath("bounces/o365_long_notification.eml"));
    // Guards the premise of the test: if the fixture were replaced by a shorter mail, the report
    // would lie near the start, and the expectations below would pass without proving that a long
    // text is read to its report.
    ASSERT_GT(text.find("message/delivery-status"), 10000u);
    BounceClassification result = ClassifyBounceMessage(text);
    EXPECT_EQ(result.bounceClass, Undeliverable);
    EXPECT_EQ(result.recipients, std::vector<std::string>{"anna.kowalska@contoso-example.com"});
}

// One mail and what is expected of it. The severity is the text that BounceSeverityName gives for
// the class: "hard", "soft" or "none" in these tables. The recipients are compared with
// RecipientList, where an empty string stands for no recipient; the rows expect at most one
// address. The mail is a std::string because rows join it from shared pieces at run time.
struct ClassificationCase {
    const char* name;
    std::string text;
    std::string_view severity;
    std::string recipients;
};

// Uses EXPECT and not ASSERT, so one wrong row does not hide the rows after it. A failure points
// at the same source line for every table, which is why each check prints the row's name. The span
// takes tables of any length without a template.
void ExpectClassifications(std::span<const ClassificationCase> cases)
{
    for (const ClassificationCase& c : cases) {
        BounceClassification result = ClassifyBounceMessage(c.text);
        EXPECT_EQ(BounceSeverityName(result.bounceClass), c.severity) << c.name;
        EXPECT_EQ(result.RecipientList(), c.recipients) << c.name;
    }
}

TEST(ClassifyBounce, ClassFollowsTheStatusOrTheNoticesOwnWords)
{
    const std::string daemon = "From: MAILER-DAEMON@mx.example.net\nTo: news@lists.example.org\n";
    // Ends right after the Action field, inside the recipient's block, so that each row adds its
    // own Status and closes the boundary. The text part calls the failure permanent in every case;
    // with Status 4.4.7 the result is still "soft", so the status counts before the words.
    const std::string dsnHeader =
        daemon + "Content-Type: multipart/report; report-type=delivery-status; boundary=b\n\n"
                 "--b\nContent-Type: text/plain\n\nThis is a permanent error; I've given up.\n"
                 "--b\nContent-Type: message/delivery-status\n\n"
                 "Final-Recipient: rfc822; ann@example.com\nAction: failed\n";
    // A bounce can also arrive as a notification with JSON for its body. These rows use raw string
    // literals to keep the JSON's quotes readable; the failed address then comes from
    // "emailAddress" and not from a line of text.
    const std::string ses = "From: no-reply@sns.amazonaws.com\nTo: news@lists.example.org\n"
                            "Subject: AWS Notification Message\n\n";
    // Rows without a status show what decides instead. "Giving up" in the mail agent's notice
    // makes it hard, while "WARNING MESSAGE ONLY" makes a notice soft although it also speaks of
    // "fatal errors". In the JSON the bounce type decides: "Permanent" is hard, "Transient" is
    // soft even with no status. A complaint and a feedback report are no bounces, the latter
    // although its text contains a 550 5.7.1 refusal.
    const ClassificationCase cases[] = {
        {"given up on a 4.x.x status", dsnHeader + "Status: 4.4.7\n--b--\n", "soft",
         "ann@example.com"},
        {"failure of the message itself", dsnHeader + "Status: 5.3.4\n--b--\n", "hard",
         "ann@example.com"},
        {"no code, message returned",
         daemon + "Subject: failure notice\n\nThis is the DragonFly Mail Agent v0.13 at "
                  "mx.example.net.\n\nThere was an error delivering your mail to "
                  "<ann@example.com>.\n\nCould not deliver for the last 432000 seconds. "
                  "Giving up.\n",
         "hard", "ann@example.com"},
        {"a warning despite its fatal words",
         daemon + "Subject: Warning\n\nTHIS IS A WARNING MESSAGE ONLY.\n"
                  "----- The following addresses had fatal errors -----\n"
                  "<ann@example.com>: Host not reachable\n",
         "soft", "ann@example.com"},
        {"SES permanent bounce",
         ses + R"({"notificationType":"Bounce","bounce":{"bounceType":"Permanent",)"
               R"("bouncedRecipients":[{"emailAddress":"ann@example.com","status":"5.1.1"}]}})",
         "hard", "ann@example.com"},
        {"SES transient bounce without status",
         ses + R"({"notificationType":"Bounce","bounce":{"bounceType":"Transient",)"
               R"("bouncedRecipients":[{"emailAddress":"ann@example.com"}]}})",
         "soft", "ann@example.com"},
        {"SES complaint", ses + R"({"notificationType":"Complaint","complaint":{}})", "none", ""},
        {"abuse report quoting failure words",
         daemon + "Content-Type: multipart/report; report-type=feedback-report; boundary=b\n\n"
                  "--b\nContent-Type: text/plain\n\nDelivery to ann@example.com failed: "
                  "550 5.7.1 rejected by DMARC policy.\n--b\n"
                  "Content-Type: message/feedback-report\n\nFeedback-Type: auth-failure\n--b--\n",
         "none", ""},
    };
    ExpectClassifications(cases);
}

// Notices in no layout the reader knows by name: the failed address in free text, as a local
// part, behind an expansion note; replies that are no bounces; report fields that name a party.
TEST(ClassifyBounce, ReadsNoticesByTheirWordsAndShape)
{
    const std::string daemon = "Return-Path: <>\nFrom: MAILER-DAEMON@mx.example.net\n"
                               "To: news-bounces@lists.example.org\n";
    // Starts with a Content-Type field, so it has to follow header lines directly, with no empty
    // line between. It ends with the empty line that closes the fields about the whole report;
    // what a row adds next is therefore read as a recipient's block of its own.
    const std::string dsnHead =
        "Content-Type: multipart/report; report-type=delivery-status; boundary=b\n\n"
        "--b\nContent-Type: text/plain\n\nYour message could not be delivered.\n"
        "--b\nContent-Type: message/delivery-status\n\nReporting-MTA: dns; mx.example.net\n\n";
    // Builds the last part of the report, the returned message, and closes the boundary that
    // dsnHead opened. The argument is a run of header lines, each with its line feed; "Subject:
    // News" and a short body follow by themselves.
    auto returned = [](const std::string& header) {
        return "--b\nContent-Type: message/rfc822\n\n" + header + "Subject: News\n\nHi\n--b--\n";
    };
    // Local parts are completed in two ways. "jsmith" matches the addressee in the returned
    // message and takes that whole address; "coolkid99" comes with no returned message and takes
    // the domain of the notice's sender. "newsletter", under a heading for "recipients or groups",
    // is not completed with that domain: the returned message's addressee is reported. Where
    // Sendmail notes "expanded from", the address in the note wins over the one above it, since
    // that is the one the list wrote to; but a "generated from" note that names the list's own
    // address is passed over.
    const ClassificationCase cases[] = {
        {"a short notice in one sentence",
         "Return-Path: <>\nFrom: <>\nTo: news-bounces@lists.example.org\n"
         "Auto-Submitted: auto-replied\n\n"
         "You sent mail to pat@tiny.example.org. That's not a valid user here.\n",
         "hard", "pat@tiny.example.org"},
        {"a local part under a recipients heading, completed with the reporting domain",
         "From: Mail Delivery Subsystem <MAILER-DAEMON@aol.com>\n"
         "To: news-bounces@lists.example.org\nSubject: Mail Delivery Problem\n\n"
         "Your mail to the following recipients could not be delivered because they are not "
         "accepting mail with attachments:\n\tcoolkid99\n",
         "hard", "coolkid99@aol.com"},
        {"a local part the returned message's addressee completes",
         daemon + "Subject: Undeliverable Mail\n\nThe message that you sent was undeliverable "
                  "to the following:\n\tjsmith (user not found)\n\n"
                  "--- Original message follows.\n\nFrom: news@lists.example.org\n"
                  "To: John Smith <jsmith@corp.example.com>\nSubject: News\n",
         "hard", "jsmith@corp.example.com"},
        {"a display name under the heading is no mailbox of the reporting domain",
         "From: postmaster@corp.example.com\nTo: news-bounces@lists.example.org\n"
         "Subject: Undeliverable: News\n\nDelivery has failed to these recipients or groups:\n\n"
         "newsletter\nThe e-mail address you entered could not be found.\n\n"
         "--- Original message follows.\n\nFrom: news@lists.example.org\n"
         "To: Ann Lee <ann.lee@corp.example.com>\nSubject: News\n",
         "hard", "ann.lee@corp.example.com"},
        {"an address Sendmail expanded from",
         daemon + "Subject: Returned mail\n\n"
                  "   ----- The following addresses had permanent fatal errors -----\n"
                  "gail@forward.example.com\n    (reason: 550 5.1.1 User unknown)\n"
                  "    (expanded from: <Gail.Windy@example.net>)\n",
         "hard", "Gail.Windy@example.net"},
        {"an address generated from the list's own is no member's",
         daemon + "Subject: Mail delivery failed\n\nThe following address(es) failed:\n\n"
                  "  ann@example.com\n    (generated from news@lists.example.org)\n"
                  "    550 5.1.1 unknown user\n\n"
                  "------ This is a copy of the message, including all the headers. ------\n"
                  "From: news@lists.example.org\nTo: news@lists.example.org\n",
         "hard", "ann@example.com"},
        {"given up when the retries ran out, no word of permanence",
         daemon + "Subject: Mail delivery failed\n\nA message sent by\n\n  "
                  "<news-bounces@lists.example.org>\n\ncould not be delivered to one or more of "
                  "its recipients. The following address(es) failed:\n\n  ann@example.com\n"
                  "    all hosts have been failing for a long time\n",
         "soft", "ann@example.com"},
        {"a challenge-response notice with a delivery status part",
         "From: noreply@guard.example.com\nTo: news-bounces@lists.example.org\n"
         "Subject: Re: News\n" +
             dsnHead +
             "Final-Recipient: rfc822; ann@example.com\nAction: failed\nStatus: 4.7.0\n"
             "Diagnostic-Code: X-Notice; Sender not pre-approved\n" +
             returned("To: ann@example.com\n"),
         "none", ""},
        {"a refusal that asks to confirm a server is still a bounce",
         daemon + dsnHead +
             "Final-Recipient: rfc822; ann@example.com\nAction: failed\nStatus: 5.7.1\n"
             "Diagnostic-Code: smtp; 550 5.7.1 not pre-approved: confirm this mail server\n" +
             returned("To: ann@example.com\n"),
         "hard", "ann@example.com"},
        {"a list manager's own reply",
         "From: other-owner@lists.example.com\nTo: news-bounces@lists.example.org\n"
         "Subject: Your message was rejected\nList-Id: <other.lists.example.com>\n"
         "Return-Path: <>\n\nYour message could not be delivered to the list "
         "other@lists.example.com: you are not a member.\n",
         "none", ""},
        {"a server gave up on a permanent refusal, whatever its status class",
         daemon + dsnHead +
             "Final-Recipient: rfc822; ann@example.com\nAction: failed\nStatus: 4.5.0\n"
             "Diagnostic-Code: smtp; 550 5.5.0 Service refused\n" +
             returned("To: ann@example.com\n"),
         "hard", "ann@example.com"},
        {"Final-Recipient names a sender who wrote to themselves",
         daemon + dsnHead +
             "Final-Recipient: rfc822; kim@example.jp\nAction: failed\nStatus: 4.3.2\n" +
             returned("From: kim@example.jp\nTo: kim@example.jp\n"),
         "soft", "kim@example.jp"},
        {"Final-Recipient names the list's own sending address",
         daemon + dsnHead +
             "Final-Recipient: rfc822; news@lists.example.org\nAction: failed\n"
             "Status: 5.1.1\n" +
             returned("From: news@lists.example.org\nTo: ann@example.com\n"),
         "hard", ""},
        {"an Original-Recipient that lost its quotes gives way to Final-Recipient",
         daemon + dsnHead +
             "Final-Recipient: rfc822; \"a..b\"@example.org\n"
             "Original-Recipient: rfc822;a..b@example.org\nAction: failed\nStatus: 5.1.1\n",
         "hard", "\"a..b\"@example.org"},
        {"a file delivery stands for the address of the failed-recipients field",
         "X-Failed-Recipients: ann%example.com@relay.example.net\n" + daemon + dsnHead +
             "Final-Recipient: rfc822;/var/mail/ann\nAction: failed\nStatus: 5.0.0\n" +
             returned("To: ann@example.com\n"),
         "hard", "ann%example.com@relay.example.net"},
        {"a gateway's note that wraps the report whole",
         daemon +
             "Content-Type: multipart/mixed; boundary=o\n\n--o\n"
             "Content-Type: text/plain\n\n"
             "----- The following addresses had permanent delivery errors -----\n\n"
             "--o\nContent-Type: message/rfc822\n\n" +
             daemon + dsnHead +
             "Final-Recipient: rfc822; ann@example.com\nAction: failed\n"
             "Status: 5.1.1\n" +
             returned("To: ann@example.com\n") + "--o--\n",
         "hard", "ann@example.com"},
    };
    // Several of these reports are decided by the diagnostic text. A failed block with Status
    // 4.5.0 is hard because its diagnostic carries a 550 reply, while Status 4.7.0 with "Sender
    // not pre-approved" is a challenge and no bounce. The same words beside a 550 5.7.1 that talks
    // of a mail server stay a hard bounce. Class and recipient are separate results: a report
    // whose Final-Recipient is the list's own address is "hard" with no recipient, even though the
    // returned message names an addressee.
    ExpectClassifications(cases);
}

// The header of a mail system's notice to the list's bounce address.
std::string DaemonHeader(const std::string& subject)
{
    // Ends with one line feed after the subject, so the header is still open. A row may add more
    // fields, or has to begin its text with another line feed to make the empty line that
    // separates header and body.
    return "From: MAILER-DAEMON@mx.example.net\nTo: news-bounces@lists.example.org\nSubject: " +
           subject + "\n";
}

// The words and the shape of a notice decide, not the name of its sender: a gateway, a
// provider's service mailbox or an ordinary mailbox writes notices too. Automatic replies,
// challenge-response notices, list managers' replies and people's letters stay no bounce.
TEST(ClassifyBounce, NoticesAreReportsWhateverTheirSenderIsCalled)
{
    // Holds the To line alone: each row writes its own From before it, since the sender is what
    // varies in this test, and goes on with Subject after it.
    const std::string to = "To: news-bounces@lists.example.org\n";
    // Breaks off after "To: ", so the row that uses it must go on with the addressee and a line
    // feed.
    const std::string copy = "\n------ Original message follows ------\n\n"
                             "From: news@lists.example.org\nTo: ";
    // The rows come in two groups with much the same failure words. The first five are notices
    // from senders of very different names, and each yields its address. The last four stay
    // "none": an out-of-office reply, a challenge that waits for a confirmation, a list manager's
    // answer with a List-Id, and a letter in which a 550 is told in passing.
    const ClassificationCase cases[] = {
        {"a virus-scanning gateway names a 550 reply",
         "From: \"Virus Wall\" <scanner@gw.example.net>\n" + to +
             "Subject: Delivery failure\nAuto-Submitted: auto-generated\n\n"
             "Your message to ann@example.com was rejected by the remote server.\n"
             "550 5.1.1 <ann@example.com>: Recipient address rejected: User unknown\n",
         "hard", "ann@example.com"},
        {"a provider's SMTP service: unable to deliver, the address alone on its line",
         "From: SMTP Mail Service <smtp@mail.example.net>\n" + to +
             "Subject: Message undeliverable\n\n"
             "Unable to deliver message to the following address(es).\n\n"
             "\"Bob Stone\" <bob@example.com>\n\n"
             "Remote host said: 550 Requested action not taken: mailbox unavailable\n" +
             copy + "bob@example.com\nSubject: News\n",
         "hard", "bob@example.com"},
        {"an Exchange system administrator with a quoted local part",
         "From: \"System Administrator\"@exch.example.com\n" + to +
             "Subject: Undeliverable: News\n\n"
             "The following recipient(s) could not be reached:\n\n"
             "      'carl@example.com' on 05/03/2024 10:12\n"
             "            The e-mail account does not exist at the organization.\n",
         "hard", "carl@example.com"},
        {"an ordinary mailbox with a failed recipient label and no code",
         "From: it-support@corp.example.com\n" + to +
             "Subject: Mail delivery failed\n\n"
             "The message could not be delivered.\n"
             "Failed Recipient: erik@corp.example.com\nReason: Mailbox is full.\n",
         "hard", "erik@corp.example.com"},
        {"a failed recipients block of an ordinary mailbox",
         "From: relay@example.org\n" + to +
             "Subject: Undeliverable mail\n\n"
             "Delivery has failed.\n\nFailed Recipients:\n   fay@example.org\n"
             "Reason: 554 delivery error: this user doesn't have an account\n",
         "hard", "fay@example.org"},
        {"an automatic reply that speaks of undelivered mail",
         "From: Gus Hall <gus@example.com>\n" + to +
             "Subject: Out of the office\nAuto-Submitted: auto-replied\n\n"
             "Mail to gus@example.com could not be delivered to me until March 11.\n",
         "none", ""},
        {"a challenge-response notice from an ordinary mailbox",
         "From: Hal Berg <hal@example.com>\n" + to +
             "Subject: Please confirm your message\n\n"
             "Your message to hal@example.com could not be delivered until you confirm that "
             "you are a person: reply to this message.\n" +
             copy + "hal@example.com\n",
         "none", ""},
        {"a list manager's reply with a 550",
         "From: other-request@lists.example.com\n" + to +
             "Subject: Your message could not be delivered\nList-Id: <other.lists.example.com>\n\n"
             "550 Your message to other@lists.example.com could not be delivered: you are not "
             "a member of the list.\n",
         "none", ""},
        {"a person's letter that tells of a bounce",
         "From: Ina Holm <ina@example.dk>\n" + to +
             "Subject: A question\n\n"
             "Hello, I hope you are well. I wanted to write to you about the garden day in May "
             "and about the seeds my brother asked for last year, which he still talks about. "
             "By the way, when I wrote to my brother his mail server said: 550 5.1.1 user "
             "unknown. Could you check his address, nils@example.dk, on your list?\n",
         "none", ""},
    };
    ExpectClassifications(cases);
}

// How notices name the failed address: quoted, after a label in any wording, inside an X.400
// address, behind a placeholder, alone on a line, in other languages; or not at all, when the
// returned message's one recipient stands for it.
TEST(ClassifyBounce, FindsTheFailedAddressInTheFormsNoticesWriteIt)
{
    // The sender and the subject are those of a mail system in nearly all rows, so what a row
    // tests is how the address is found and not whether the mail is a notice.
    const std::string daemon = DaemonHeader("Undeliverable");
    // Unlike the copy in the test before, this one stops after the From line. The rows write the
    // To line themselves, because some need a Received field ahead of it.
    const std::string copy = "\n------ Original message follows ------\n\n"
                             "From: news@lists.example.org\n";
    // Text outside ASCII is written as UTF-8 bytes in hex escapes. A literal is split where the
    // next letter would be read as another hex digit: without the break after "\xa5" in the
    // Swedish row, the letters "dde" would join the escape. The Portuguese row is in ISO-8859-1 on
    // purpose, one byte for each accented letter, with the charset named in its header.
    const ClassificationCase cases[] = {
        {"in single quotes",
         daemon + "\nDelivery to 'hana@example.com' failed: 550 5.1.1 no such user\n", "hard",
         "hana@example.com"},
        {"after a label naming the recipient's address",
         daemon +
             "\nThe message could not be delivered.\n\n"
             "Recipient's e-mail address : ivan@example.com\nReason: 550 mailbox unavailable\n",
         "hard", "ivan@example.com"},
        {"after a label in another language",
         daemon + "\nDie Nachricht konnte nicht zugestellt werden.\n\n"
                  "Adresse des Empf\xc3\xa4ngers: jana@example.de\n"
                  "Grund: 550 5.1.1 Benutzer unbekannt\n",
         "hard", "jana@example.de"},
        {"inside an X.400 address",
         daemon + "\nYour message did not reach some or all of the intended recipients.\n\n"
                  "The following recipient(s) could not be reached:\n\n"
                  "      'c=US;a= ;p=Example Corp;o=Exchange;dda:SMTP=jon@example.com;' on "
                  "3/5/2024 10:12 AM\n            550 5.1.1 User unknown\n",
         "hard", "jon@example.com"},
        {"under a placeholder with a generated-from note",
         daemon + "\nThis message was created automatically by mail delivery software.\n\n"
                  "A message that you sent could not be delivered to one or more of its\n"
                  "recipients. This is a permanent error. The following address(es) failed:\n\n"
                  "  save to /var/mail/kai/inbox\n    (generated from kai@example.com)\n"
                  "    mailbox is full: retry timeout exceeded\n",
         "hard", "kai@example.com"},
        {"a mailbox under a sentence that is no failure's is no recipient",
         daemon + "\nYour message could not be delivered. For help, please write to:\n\n"
                  "Help Desk <desk@example.net>\n" + copy + "To: vic@example.com\n",
         "hard", "vic@example.com"},
        {"a bare address alone after the failure sentence",
         daemon + "\nSorry, your message could not be delivered to:\n\nlena@example.se\n\n"
                  "The mailbox is unavailable (550).\n",
         "hard", "lena@example.se"},
        {"a notice in Spanish",
         daemon + "\nNo se pudo entregar el mensaje a los siguientes destinatarios:\n\n"
                  "\"Nico Ruiz\" <nico@example.es>\n\nEl usuario no existe.\n",
         "hard", "nico@example.es"},
        {"a notice in Swedish",
         daemon + "\nDitt meddelande n\xc3\xa5"
                  "dde inte alla mottagare.\n\n"
                  "F\xc3\xb6ljande mottagare kunde inte n\xc3\xa5s:\n\n"
                  "      otto@example.se den 2024-03-05 10:12\n"
                  "            Mottagarens e-postadress finns inte.\n",
         "hard", "otto@example.se"},
        {"a notice in Portuguese in ISO-8859-1",
         "From: Servidor de Correio <correio@example.com.br>\n"
         "To: news-bounces@lists.example.org\nSubject: Mensagem n\xe3o entregue\n"
         "MIME-Version: 1.0\nContent-Type: text/plain; charset=iso-8859-1\n"
         "Content-Transfer-Encoding: 8bit\n\n"
         "N\xe3o foi poss\xedvel entregar a mensagem ao destinat\xe1rio:\n\n"
         "paula@example.com.br\n\nMotivo: usu\xe1rio desconhecido\n",
         "hard", "paula@example.com.br"},
        {"a notice in German that names its reason by words only",
         daemon + "\nIhre Nachricht an rita@example.de konnte nicht zugestellt werden.\n"
                  "Der Empf\xc3\xa4nger ist unbekannt.\n",
         "hard", "rita@example.de"},
        {"no address named: the returned message's one addressee",
         daemon + "\nYour message could not be delivered: 550 mailbox unavailable.\n" + copy +
             "To: sam@example.com\nSubject: News\n",
         "hard", "sam@example.com"},
        {"no address named, the returned message to the list: its Received names the member",
         daemon + "\nYour message could not be delivered: 550 mailbox unavailable.\n" + copy +
             "Received: from lists.example.org by mx.example.net with ESMTP id 4TqR5\n"
             "\tfor <tea@example.com>; Tue, 5 Mar 2024 09:30:00 +0100\n"
             "To: news@lists.example.org\nSubject: News\n",
         "hard", "tea@example.com"},
        {"a message sent to its own sender failed",
         "Return-Path: <>\nFrom: MAILER-DAEMON@mx.example.net\nTo: kim@example.jp\n"
         "Subject: failure notice\n\n"
         "Hi. This is the qmail-send program at mx.example.net.\n"
         "I'm afraid I wasn't able to deliver your message to the following addresses.\n"
         "This is a permanent error; I've given up. Sorry it didn't work out.\n\n"
         "<kim@example.jp>:\nSorry, no mailbox here by that name. (#5.1.1)\n\n"
         "--- Below this line is a copy of the message.\n\n"
         "From: kim@example.jp\nTo: kim@example.jp\nSubject: test\n",
         "hard", "kim@example.jp"},
        {"the list's own address named beside the failed one",
         daemon +
             "\nThe following addresses had permanent fatal errors:\n"
             "<news@lists.example.org>: sender\n<uma@example.com>: 550 5.1.1 User unknown\n" +
             copy + "To: uma@example.com\nSubject: News\n",
         "hard", "uma@example.com"},
    };
    // Where the text offers several addresses, or none, the rows fix the order of choice. An X.400
    // address yields the part after "SMTP=". A placeholder such as "save to" a mailbox file yields
    // the address in its "generated from" note. A help desk's mailbox under "please write to" is
    // passed over in favour of the returned message's addressee. If that message was addressed to
    // the list itself, the "for" clause of its Received field names the member.
    ExpectClassifications(cases);
}

// Blank lines before the header; the status code decides hard or soft, the words only without one.
TEST(ClassifyBounce, ToleratesTextBeforeTheHeaderAndTrustsTheCodeFirst)
{
    // The first row puts an empty line and a line of blanks before this header. Taken strictly, an
    // empty line ends the header, and the From and Subject fields would become part of the body.
    const std::string daemon = DaemonHeader("failure notice");
    // Three rows hold the same complaint, a full mailbox, with different codes. 452 4.2.2 is soft
    // although the text adds "This is a permanent error"; 552 5.2.2 is hard with no such words;
    // with no code at all the words decide and make it hard. The word "permanent" is thus a last
    // resort, as in BounceClassFromCode, where it counts for a full mailbox.
    const ClassificationCase cases[] = {
        {"an empty line and a line of blanks before the header",
         "\n      \n" + daemon +
             "\nThe following address(es) failed:\n\n  vera@example.com\n"
             "    550 5.1.1 unknown user\n",
         "hard", "vera@example.com"},
        {"a full mailbox with a 4.x.x code is soft, whatever the words say",
         daemon + "\nThe following address(es) failed:\n\n  walt@example.com\n"
                  "    452 4.2.2 mailbox full. This is a permanent error.\n",
         "soft", "walt@example.com"},
        {"a full mailbox with a 5.x.x code is hard",
         daemon + "\nThe following address(es) failed:\n\n  xena@example.com\n"
                  "    552 5.2.2 mailbox full\n",
         "hard", "xena@example.com"},
        {"a full mailbox without a code that the text calls permanent is hard",
         daemon + "\nThe following address(es) failed:\n\n  yuri@example.com\n"
                  "    mailbox is full. This is a permanent error.\n",
         "hard", "yuri@example.com"},
    };
    ExpectClassifications(cases);
}

// A person's letter to the list is no bounce, whatever failure it tells of, in its own words
// with a code and the address, pasted, quoted or forwarded; nor is another list's digest whose
// contents name a failure. The person's request must reach the list's rules, and the address
// the letter names is no failed recipient. Each of these reads as a bounce by its words alone.
TEST(ClassifyBounce, APersonsLetterIsNoBounce)
{
    // Letters go to the list's own address, not to its bounce address as the notices above do,
    // because a person's request is meant for the list's rules.
    const std::string to = "To: news@lists.example.org\n";
    // Has what a notice has: a sentence of failure, an address alone on its line and a server's
    // 550 reply. The two rows that use it therefore depend on what stands above it, a person's
    // words in one and the line of a forwarded message in the other.
    const std::string noticeText =
        "Delivery to the following recipient failed permanently:\n\n     alice@example.org\n\n"
        "The response from the remote server was:\n"
        "550 5.1.1 The email account that you tried to reach does not exist.\n";
    // The letters in the several languages share one build: someone tells that they wrote to an
    // address, quotes the failure with its 550, and mostly asks for something. The Spanish row
    // leaves out the pronoun, so the first person shows in the verb alone. The attached report is
    // a full delivery status with Status 5.1.1; it stays "none" because the outer text is a
    // letter, whereas the gateway's wrapper in an earlier table, with a heading of failed
    // addresses outside, is a bounce.
    const ClassificationCase cases[] = {
        {"a short letter in English",
         "From: Dana Frey <dana@example.net>\n" + to +
             "Subject: Please remove me\n\n"
             "Hi, I wrote to alice@example.org and delivery failed with 550 user unknown. "
             "Please unsubscribe me.\n",
         "none", ""},
        {"in French",
         "From: Marie Roux <marie@example.fr>\n" + to +
             "Subject: Liste\n\nBonjour,\n\n"
             "J'ai \xc3\xa9"
             "crit \xc3\xa0 alice@example.org et le message n'a pas pu \xc3\xaatre "
             "remis : 550 5.1.1 utilisateur inconnu. Merci de me d\xc3\xa9sinscrire.\n\n"
             "Cordialement,\nMarie\n",
         "none", ""},
        {"in German",
         "From: Jonas Berg <jonas@example.de>\n" + to +
             "Subject: Abmelden\n\nHallo,\n\n"
             "ich habe an alice@example.org geschrieben, aber die Nachricht konnte nicht "
             "zugestellt werden: 550 5.1.1 Benutzer unbekannt. Bitte tragen Sie mich aus.\n\n"
             "Viele Gr\xc3\xbc\xc3\x9f"
             "e\nJonas\n",
         "none", ""},
        {"in Spanish, without a pronoun",
         "From: Luc\xc3\xad"
         "a Vega <lucia@example.es>\n" +
             to +
             "Subject: Baja\n\nHola:\n\n"
             "Escrib\xc3\xad a alice@example.org y no se pudo entregar el mensaje: 550 usuario "
             "desconocido. Por favor, den de baja esta direcci\xc3\xb3n.\n\nSaludos,\nLuc\xc3\xad"
             "a\n",
         "none", ""},
        {"in Italian",
         "From: Luca Neri <luca@example.it>\n" + to +
             "Subject: Cancellazione\n\nCiao,\n\n"
             "ho scritto a alice@example.org ma non \xc3\xa8 stato possibile recapitare il "
             "messaggio: 550 5.1.1 utente sconosciuto. Vi prego di cancellarmi.\n\nGrazie,\nLuca\n",
         "none", ""},
        {"in Dutch",
         "From: Sanne de Wit <sanne@example.nl>\n" + to +
             "Subject: Uitschrijven\n\nBeste,\n\n"
             "Ik heb naar alice@example.org geschreven, maar het bericht kon niet worden "
             "afgeleverd: 550 5.1.1 gebruiker onbekend. Wilt u mij uitschrijven?\n\n"
             "Met vriendelijke groet,\nSanne\n",
         "none", ""},
        {"in Swedish",
         "From: Erik Lund <erik@example.se>\n" + to +
             "Subject: Listan\n\nHej!\n\n"
             "Jag skrev till alice@example.org men meddelandet kunde inte levereras: 550 5.1.1 "
             "ok\xc3\xa4nd mottagare. Ta bort mig fr\xc3\xa5n listan.\n\nH\xc3\xa4lsningar\nErik\n",
         "none", ""},
        {"in Portuguese",
         "From: Ana Costa <ana@example.pt>\n" + to +
             "Subject: Lista\n\nOl\xc3\xa1,\n\n"
             "Eu escrevi para alice@example.org e n\xc3\xa3o foi poss\xc3\xadvel entregar a "
             "mensagem: 550 5.1.1 usu\xc3\xa1rio desconhecido.\n\nObrigada,\nAna\n",
         "none", ""},
        {"a notice pasted under a person's words, the notice's subject kept",
         "From: Dana Frey <dana@example.net>\n" + to +
             "Subject: Delivery Status Notification (Failure)\n\n"
             "I got this when I wrote to Alice. Can you take me off the list?\n\n" +
             noticeText,
         "none", ""},
        {"a notice forwarded in the text, its own header included",
         "From: Dana Frey <dana@example.net>\n" + to +
             "Subject: Delivery Status Notification (Failure)\n\n"
             "---------- Forwarded message ---------\n"
             "From: Mail Delivery Subsystem <mailer-daemon@mx.example.org>\n"
             "Subject: Delivery Status Notification (Failure)\nTo: dana@example.net\n\n" +
             noticeText,
         "none", ""},
        {"a report forwarded whole as an attachment",
         "From: Dana Frey <dana@example.net>\n" + to +
             "Subject: bounced\nContent-Type: multipart/mixed; boundary=o\n\n--o\n"
             "Content-Type: text/plain\n\n"
             "Hello, this came back when I wrote to alice@example.org: 550 5.1.1 user unknown. "
             "Could you remove me?\n\nThanks,\nDana\n"
             "--o\nContent-Type: message/rfc822\n\n"
             "From: MAILER-DAEMON@mx.example.org\nTo: dana@example.net\n"
             "Content-Type: multipart/report; report-type=delivery-status; boundary=b\n\n"
             "--b\nContent-Type: text/plain\n\nYour message could not be delivered.\n"
             "--b\nContent-Type: message/delivery-status\n\nReporting-MTA: dns; mx.example.org\n\n"
             "Final-Recipient: rfc822; alice@example.org\nAction: failed\nStatus: 5.1.1\n"
             "--b--\n--o--\n",
         "none", ""},
        {"another list's digest whose contents quote a failure",
         "From: Garden Club <garden@clubs.example.com>\nTo: dana@example.net\n"
         "Subject: Garden digest, Vol 4, Issue 12\n\n"
         "Today's Topics:\n\n"
         "   1. Delivery failed to alice@example.org: 550 5.1.1 user unknown (Bob Lind)\n"
         "   2. Seeds for May (Ina Holm)\n\n"
         "----------------------------------------------------------------------\n\n"
         "Message: 1\nFrom: Bob Lind <bob@example.com>\n"
         "Subject: Delivery failed to alice@example.org: 550 5.1.1 user unknown\n\n"
         "Has anyone else seen this?\n",
         "none", ""},
    };
    // An empty recipient is expected along with "none" in every row: the address that the letter
    // mentions must not come back as a failed one.
    ExpectClassifications(cases);
}

// A person's terse note is a letter too: a line or two with the code and the address, no greeting
// and no closing, but a question, a request, a sign-off, or only the few lines of a person's
// mailbox; also a notice pasted under a one-line question or request. Each of these reads as a
// bounce by its words alone. The cases after the first few show one of those marks each.
TEST(ClassifyBounce, APersonsTerseNoteIsNoBounce)
{
    const std::string to = "To: news@lists.example.org\n";
    // Returns a whole header with the empty line after it, so a row adds nothing but the note's
    // text. It refers to the local To line by reference and is used inside this test only.
    auto from = [&](const std::string& sender, const std::string& subject) {
        return "From: " + sender + "\n" + to + "Subject: " + subject + "\n\n";
    };
    // Pasted under a single question or request in two of the rows. The person's line is then the
    // one thing that sets the mail apart from a notice, since the subject is a notice's too.
    const std::string noticeText =
        "Delivery to the following recipient failed permanently:\n\n     kim@example.org\n\n"
        "The response from the remote server was:\n"
        "550 5.1.1 The email account that you tried to reach does not exist.\n";
    // Each row leaves out the marks that the others test. The question mark may follow a space, as
    // in French; a request may lack one altogether; a sign-off may be an initial on a line of its
    // own or "-t" at the end of the last line. The sign-off rows list three failed addresses so
    // that the text is longer than a short note, and its length cannot be what makes it a letter.
    const ClassificationCase cases[] = {
        {"a note with a code and a question",
         from("Piet Smit <piet@example.nl>", "mail problem") +
             "Mail delivery failed to kim@example.org, 550 5.1.1. Why??\n",
         "none", ""},
        {"in French, the question mark after a space",
         from("Paul <paul@example.fr>", "souci") +
             "Le message pour kim@example.org n'a pas pu \xc3\xaatre remis : 550 5.1.1. "
             "Pourquoi ?\n",
         "none", ""},
        {"in German, a question",
         from("Jonas <jonas@example.de>", "Fehler") +
             "Die Nachricht an kim@example.org konnte nicht zugestellt werden (550 5.1.1). Was "
             "ist da los?\n",
         "none", ""},
        {"in German, a request and an initial, no question mark",
         from("Mia <mia@example.de>", "unzustellbar") +
             "Unzustellbar an kim@example.org: 550 5.1.1 Benutzer unbekannt\n"
             "kannst du mal schauen\n-M\n",
         "none", ""},
        {"in Spanish, a question under a subject that answers nothing",
         from("Luc\xc3\xad" "a <lucia@example.es>", "Noticias") +
             "No se pudo entregar a kim@example.org (550 5.1.1). \xc2\xbfQu\xc3\xa9 pasa?\n",
         "none", ""},
        {"in Swedish, a question",
         from("Erik <erik@example.se>", "listan") +
             "Meddelandet till kim@example.org kunde inte levereras: 550 5.1.1. Vad betyder "
             "det?\n",
         "none", ""},
        {"in Dutch, a request without a question mark",
         from("Sanne <sanne@example.nl>", "probleem") +
             "Bericht aan kim@example.org kon niet worden afgeleverd: 550 5.1.1. Kunnen jullie "
             "dit nakijken\n",
         "none", ""},
        {"in Polish, a request without a question mark",
         from("Ola <ola@example.pl>", "lista") +
             "Wiadomo\xc5\x9b\xc4\x87 do kim@example.org nie mog\xc5\x82" "a zosta\xc4\x87 "
             "dostarczona (550 5.1.1). Czy mo\xc5\xbc" "esz sprawdzi\xc4\x87\n",
         "none", ""},
        {"only the few lines of a person's mailbox",
         from("Ana Lopes <ana@example.pt>", "list") +
             "Delivery failed to kim@example.org: 550 5.1.1 user unknown.\n",
         "none", ""},
        {"only a sign-off, under more lines than a note",
         from("Tom Hill <tom@example.com>", "gone") +
             "Undeliverable: kim@example.org 550 5.1.1 user unknown\n"
             "lea@example.org 550 5.1.1 user unknown\nmax@example.org 550 5.1.1 user unknown\n"
             "All three were in the club too.\n- Tom\n",
         "none", ""},
        {"only a sign-off at the end of the last line",
         from("Tom Hill <tom@example.com>", "gone") +
             "Undeliverable: kim@example.org 550 5.1.1 user unknown\n"
             "lea@example.org 550 5.1.1 user unknown\nmax@example.org 550 5.1.1 user unknown\n"
             "All three were in the club too -t\n",
         "none", ""},
        {"only a question, a notice pasted under it",
         from("Dana Frey <dana@example.net>", "Delivery Status Notification (Failure)") +
             "Why does this keep coming back?\n\n" + noticeText,
         "none", ""},
        {"in German, only a question, a notice pasted right under it",
         from("Karl <karl@example.de>", "Unzustellbar: Garten") +
             "Was hei\xc3\x9ft das?\n"
             "Ihre Nachricht hat einige oder alle Empf\xc3\xa4nger nicht erreicht.\n\n"
             "      Betreff: Garten\n\n"
             "Folgende(r) Empf\xc3\xa4nger konnte(n) nicht erreicht werden:\n\n"
             "      kim@example.de am 05.03.2024 10:12\n"
             "            550 5.1.1 Benutzer unbekannt\n",
         "none", ""},
        {"only a request, a notice pasted under it",
         from("Dana Frey <dana@example.net>", "Delivery Status Notification (Failure)") +
             "Could you look at this one\n\n" + noticeText,
         "none", ""},
    };
    // The row with a single line, "Delivery failed to" an address with 550 5.1.1, has no question,
    // request or sign-off. It counts as a letter for its few lines and its sender alone, so a mark
    // of an automatic message is enough to turn such a text into a bounce; a later test has that
    // opposite case.
    ExpectClassifications(cases);
}

// A forward is a person's message in every language a mail program writes it: the fields of the
// forwarded notice that Outlook sets out under a person's line, whatever the words of their labels,
// and the prefix it puts before the subject in its user's language. Each of these reads as a
// bounce by its words alone: the notice returns the message, or the person's line says it failed.
TEST(ClassifyBounce, AForwardIsAPersonsMessageInEveryLanguage)
{
    // Contains the returned message's header at its end, which is one of the signs of a true
    // notice. The forwarding person's lines above it have to outweigh that.
    const std::string notice =
        "Delivery has failed to these recipients or groups:\n\nkim@example.org\n"
        "The email address you entered couldn't be found.\n\n"
        "Diagnostic information for administrators:\n\n"
        "Remote server returned '550 5.1.1 RESOLVER.ADR.RecipNotFound; not found'\n\n"
        "Original message headers:\n\n"
        "Received: from mx.example.net by mx.example.org; Fri, 18 Dec 2026 08:01:00 +0000\n"
        "From: Garden News <news@lists.example.org>\nTo: kim@example.org\nSubject: Garden News\n";
    // Takes the four labels in the order in which they appear: sender, date, recipient, subject.
    // The mail's own subject carries no forwarding prefix, so the block of fields has to show that
    // this is a forward. The first label is wrapped in std::string because a literal and a const
    // char* cannot be added.
    auto forward = [&](const char* from, const char* sent, const char* to, const char* subject) {
        return "From: Ana Costa <ana@example.net>\nTo: news@lists.example.org\n"
               "Subject: Undeliverable: Garden News\n\nGot this again.\n\n"
               "________________________________\n" +
               std::string(from) + ": Microsoft Outlook <postmaster@outlook.example>\n" + sent +
               ": 18.12.2026 08:02\n" + to + ": Ana Costa <ana@example.net>\n" + subject +
               ": Undeliverable: Garden News\n\n" + notice;
    };
    // German, French and Spanish labels share little with the English ones, and the Finnish and
    // Czech rows share nothing with any of them. The rows therefore hold for a block recognised by
    // its build, a run of labels with a sender, a date, a recipient and a subject, and not for a
    // fixed list of words.
    const ClassificationCase labels[] = {
        {"English", forward("From", "Sent", "To", "Subject"), "none", ""},
        {"German", forward("Von", "Gesendet", "An", "Betreff"), "none", ""},
        {"French", forward("De", "Envoy\xc3\xa9", "\xc3\x80", "Objet"), "none", ""},
        {"Spanish", forward("De", "Enviado el", "Para", "Asunto"), "none", ""},
        {"Finnish",
         forward("L\xc3\xa4hett\xc3\xa4j\xc3\xa4", "L\xc3\xa4hetetty", "Vastaanottaja", "Aihe"),
         "none", ""},
        {"Czech",
         forward("Od", "Odesl\xc3\xa1no", "Komu",
                 "P\xc5\x99"
                 "edm\xc4\x9bt"),
         "none", ""},
    };
    ExpectClassifications(labels);

    // Outlook's separator above the fields reads as the start of a returned copy: what is left is
    // the person's line, which names the address and says it failed.
    auto prefixed = [](const char* prefix) {
        // The person's line holds the address and the word "undeliverable" but no code. The prefix
        // is followed by a blank and the notice's subject, so a prefix that is not recognised
        // leaves a subject that looks like a notice's own.
        return "From: Ana Costa <ana@example.net>\nTo: news@lists.example.org\nSubject: " +
               std::string(prefix) +
               " Undeliverable: Garden News\n\nkim@example.org is undeliverable again.\n\n"
               "-----Original Message-----\n"
               "From: Microsoft Outlook <postmaster@outlook.example>\n"
               "Subject: Undeliverable: Garden News\n\n"
               "Delivery has failed to these recipients or groups: kim@example.org\n";
    };
    // The prefixes differ in form as well as in language: a single letter in the Italian row, a
    // space before the colon in the French one, capitals or mixed case in others. The last row is
    // a reply and not a forward, and counts as a person's message just the same.
    const ClassificationCase prefixes[] = {
        {"Dutch", prefixed("Doorst:"), "none", ""},
        {"Portuguese", prefixed("ENC:"), "none", ""},
        {"Italian", prefixed("I:"), "none", ""},
        {"French", prefixed("TR :"), "none", ""},
        {"Swedish", prefixed("VB:"), "none", ""},
        {"Danish", prefixed("VS:"), "none", ""},
        {"Finnish", prefixed("VL:"), "none", ""},
        {"Polish", prefixed("PD:"), "none", ""},
        {"a Dutch reply", prefixed("Antw:"), "none", ""},
    };
    ExpectClassifications(prefixes);

    // Without a prefix, the fields under the separator say whose message follows: a notice
    // returns the list's own; a person passes on the notice they got, its sender a mail system's
    // mailbox under a label of any language, or its subject a notice's.
    auto below = [](const char* fields) {
        // The fields passed in must end with a line feed; the one added after them then makes the
        // empty line that closes the block. Neither the subject nor the text above the separator
        // says who wrote the mail, so the block under it is left to decide.
        return "From: Ana Costa <ana@example.net>\nTo: news@lists.example.org\n"
               "Subject: Garden News\n\nDelivery has failed to kim@example.org.\n\n"
               "-----Original Message-----\n" +
               std::string(fields) + "\nkim@example.org: 550 5.1.1 user unknown\n";
    };
    // The text around the fields is the same in all three rows. With the list's own sender in the
    // block the mail returns a message and is hard. With a postmaster's mailbox under the Danish
    // label "Fra" it is a notice passed on. In the Spanish row the sender's mailbox is an ordinary
    // one, and the subject "No se pudo entregar" shows that a notice was passed on.
    const ClassificationCase copies[] = {
        {"the list's message",
         below("From: Garden News <news@lists.example.org>\nTo: kim@example.org\n"
               "Subject: Garden News\n"),
         "hard", "kim@example.org"},
        {"a mail system's notice",
         below("Fra: Microsoft Outlook <postmaster@outlook.example>\nSendt: 18.12.2026 08:02\n"
               "Til: ana@example.net\nEmne: Kan ikke leveres: Garden News\n"),
         "none", ""},
        {"a notice from a service mailbox",
         below("De: Correo <avisos@correo.example.es>\nEnviado el: 18.12.2026 08:02\n"
               "Para: ana@example.net\nAsunto: No se pudo entregar: Garden News\n"),
         "none", ""},
    };
    ExpectClassifications(copies);
}

// Notices that mail systems send from ordinary mailboxes stay bounces, also where they greet or
// speak in the first person as a person does, ask a question or are as short as a person's note:
// their layout's words open them, they return the message, they say that a program wrote them,
// or their few lines are marked as automatic.
TEST(ClassifyBounce, NoticesFromOrdinaryMailboxesAreNoLetters)
{
    const std::string to = "To: news-bounces@lists.example.org\n";
    // Gives the returned copy a Return-Path and a From of the list, which mark it as the list's
    // own message coming back. It breaks off after "To: " for the row to complete.
    const std::string copy = "\n--- Below this line is a copy of the message.\n\n"
                             "Return-Path: <news-bounces@lists.example.org>\n"
                             "From: news@lists.example.org\nTo: ";
    const ClassificationCase cases[] = {
        {"a greeting and the first person, a layout and a returned copy",
         "From: relay@mx.example.net\n" + to +
             "Subject: failure notice\n\n"
             "Hi. This is the qmail-send program at mx.example.net.\n"
             "I'm afraid I wasn't able to deliver your message to the following addresses.\n"
             "This is a permanent error; I've given up. Sorry it didn't work out.\n\n"
             "<ann@example.com>:\nSorry, no mailbox here by that name. (#5.1.1)\n" +
             copy + "ann@example.com\nSubject: News\n",
         "hard", "ann@example.com"},
        {"the first person and a signature line, a layout and a returned copy",
         "From: Corp Relay <relay@corp.example.com>\n" + to +
             "Subject: Undelivered Mail Returned to Sender\n\n"
             "This is the mail system at host mx.corp.example.com.\n\n"
             "I'm sorry to have to inform you that your message could not\n"
             "be delivered to one or more recipients. It's attached below.\n\n"
             "                   The mail system\n\n"
             "<bo@corp.example.com>: host mail.corp.example.com said: 550 5.1.1 "
             "<bo@corp.example.com>: Recipient address rejected: User unknown\n" +
             copy + "bo@corp.example.com\nSubject: News\n",
         "hard", "bo@corp.example.com"},
        {"a warning that says a program wrote it",
         "From: gateway@corp.example.com\n" + to +
             "Subject: Delivery delayed\n\n"
             "This is an automatically generated Delivery Status Notification.\n\n"
             "THIS IS A WARNING MESSAGE ONLY.\nYOU DO NOT NEED TO RESEND YOUR MESSAGE.\n\n"
             "Delivery to the following recipients has been delayed.\n\n     cy@example.com\n\n"
             "Reason: 451 4.4.1 Connection timed out\n",
         "soft", "cy@example.com"},
        {"a note's few lines from a person's name, marked as sent automatically",
         "From: Kim Berg <kim@corp.example.com>\n" + to +
             "Subject: Undeliverable\nAuto-Submitted: auto-generated\n\n"
             "Your message to kim.berg@partner.example could not be delivered.\n"
             "550 5.1.1 user unknown\n",
         "hard", "kim.berg@partner.example"},
        {"a note's few lines from a person's name, returning the message",
         "From: Lea Holm <lea@example.com>\n" + to +
             "Subject: Undeliverable\n\n"
             "Your message to lea.old@example.com could not be delivered: 550 5.1.1 no such "
             "user.\n" +
             copy + "lea.old@example.com\nSubject: News\n",
         "hard", "lea.old@example.com"},
        {"a note's few lines from an unnamed mailbox, one of them a notice's field",
         "From: ops@corp.example.com\n" + to +
             "Subject: Undeliverable\n\n"
             "Message to kim@example.org could not be delivered.\n"
             "Reason: 550 5.1.1 user unknown\n",
         "hard", "kim@example.org"},
        {"the returned message's subject quoted, a question in it",
         "From: gw@corp.example.com\n" + to +
             "Subject: Undeliverable: Are you coming?\n\n"
             "Your message could not be delivered to kim@example.org.\n\n"
             "   Subject: Are you coming to the garden day?\n   Sent: 5 March 2024 10:12\n\n"
             "550 5.1.1 user unknown\n",
         "hard", "kim@example.org"},
        {"a link with a question mark in it",
         "From: ops@corp.example.com\n" + to +
             "Subject: Undeliverable: News\n\n"
             "The message could not be delivered to the following recipient:\n\n"
             "  kim@example.org\n\nReason: 550 5.1.1 user unknown\n"
             "See https://help.corp.example.com/mail?code=550&rcpt=kim for details\n",
         "hard", "kim@example.org"},
        {"a greeting alone above its layout, returning the message",
         "From: relay@mx.example.net\n" + to +
             "Subject: failure notice\n\nHello,\n\n"
             "This is the mail system at host mx.example.net.\n\n"
             "<ann@example.com>: host mx.example.com said: 550 5.1.1 user unknown\n" +
             copy + "ann@example.com\nSubject: News\n",
         "hard", "ann@example.com"},
        {"the returned message's fields set out under its layout",
         "From: relay@mx.example.net\n" + to +
             "Subject: failure notice\n\n"
             "This is the mail system at host mx.example.net.\n\n"
             "<ann@example.com>: host mx.example.com said: 550 5.1.1 user unknown\n\n"
             "From: news@lists.example.org\nTo: ann@example.com\nSubject: News\n",
         "hard", "ann@example.com"},
        {"a line of its own that announces the returned copy",
         "From: relay@mx.example.net\n" + to +
             "Subject: Mail delivery failed\n\n"
             "This is the DragonFly Mail Agent at mx.example.net.\n\n"
             "There was an error delivering your mail to <ann@example.com>.\n\n"
             "Message headers follow.\n\n"
             "Received: from news by mx.example.net; Tue, 5 Mar 2024 09:30:00 +0100\n"
             "To: <ann@example.com>\nSubject: News\n",
         "hard", "ann@example.com"},
        {"an address after a label of words in its last line",
         "From: ops@corp.example.com\n" + to +
             "Subject: Undeliverable: News\n\n"
             "Delivery to the following recipient failed permanently:\n\n     kim@example.org\n\n"
             "Questions about this report: helpdesk@corp.example.com\n",
         "hard", "kim@example.org"},
        {"the words of a forwarded message in a sentence",
         "From: forwarder@corp.example.com\n" + to +
             "Subject: Undeliverable: News\n\n"
             "Your message was forwarded to another address.\n"
             "The forwarded message could not be delivered:\n\n"
             "  kim@example.org\n  550 5.1.1 user unknown\n",
         "hard", "kim@example.org"},
    };
    // A question mark counts as a person's question only in running text. In the quoted subject
    // "Are you coming to the garden day?" and in a link's query it changes nothing. Likewise
    // "Questions about this report:" before a help desk's mailbox is neither a question nor a
    // second failed recipient, and "forwarded message" inside a sentence does not make a forward.
    ExpectClassifications(cases);
}

// How a sender is named is no evidence of a mail system: people whose name or mailbox is a word a
// service uses, clubs, shops and families writing from their role mailboxes, anyone who calls
// themself "Mail Delivery". The same terse note, with a code and a request or none, is a letter
// from all of them, in any language; what a mail system leaves in the message makes it a notice
// from any sender. Each note reads as a bounce by its words alone.
TEST(ClassifyBounce, ASendersNameIsNoEvidenceOfAMailSystem)
{
    // Two of the notes end in a request and two state the failure alone, in three languages. All
    // of them name the same address, which lets the second half of the test write its expected
    // recipient once.
    const std::string notes[] = {
        "Mail delivery failed to kim@example.org: 550 5.1.1 user unknown. Please remove her.\n",
        "Message to kim@example.org could not be delivered.\n550 5.1.1 User unknown\n",
        "Die Nachricht an kim@example.org konnte nicht zugestellt werden: 550 5.1.1 Benutzer "
        "unbekannt. Bitte austragen.\n",
        "No se pudo entregar el mensaje a kim@example.org.\n550 5.1.1 usuario desconocido\n",
    };
    // Names and mailboxes that contain a service's word, role mailboxes with and without a display
    // name, and a quoted local part. A quoted "System Administrator" also sends a true bounce in
    // an earlier table, where the notice's layout decides; here the same kind of sender is no
    // evidence.
    const std::string senders[] = {
        "Mary Service <mary.service@example.net>",
        "Hugo Filter <hugo.filter@example.de>",
        "Kim Scanlon <kim.scanlon@example.net>",
        "Tom Baker <admin@tombaker.example>",
        "Anna Berg <info@annaberg.example>",
        "Chess Club <contact@chessclub.example>",
        "Familie Weber <kontakt@weber-familie.example>",
        "Tienda Luna <contacto@tiendaluna.example>",
        "team@greenvalley-scouts.example",
        "Lund Dental <office@lunddental.example>",
        "Riverside Tennis Team <riverside.tennis@example.org>",
        "Hillside Food Bank Help Desk <helpdesk@hillside-foodbank.example>",
        "Email Administrator, Oak Bowls Club <jim.hale@oakbowls.example>",
        "Mail Delivery <post@villagehall.example>",
        "\"System Administrator\"@school.example",
        "Kundenservice <kundenservice@laden.example.de>",
        "Mail Robot <mr@host.example.net>",
    };
    // Tries each note with each sender, 4 times 17 messages, so that no result rests on one lucky
    // pairing.
    for (const std::string& note : notes) {
        for (const std::string& sender : senders) {
            // The subject "newsletter" says nothing of a failure. The sender is thus the one part
            // that could tip the note towards a notice, and it must not.
            BounceClassification result = ClassifyBounceMessage(
                "From: " + sender + "\nTo: news@lists.example.org\nSubject: newsletter\n\n" + note);
            EXPECT_EQ(result.bounceClass, NotABounce) << sender << "\n" << note;
        }
    }

    // What a mail system leaves: its mailbox in From or Return-Path, a null return path, an
    // automatic message's mark, a report's fields, Hotmail's context of a notice as Hotmail
    // writes it. What a person's mail may carry as well leaves the note a letter: the catch-all
    // account of a family's domain in "Sender", Exchange's notice field (Exchange writes it without
    // a value), a context in no form Hotmail writes, a mailbox called mailer.
    struct Fields {
        const char* fields;
        // True when the fields must turn each of the notes into a bounce, false when the note
        // stays a letter.
        bool evidence;
    };
    // Some rows form pairs that show how narrow a mark is. An X-DSNContext value in four groups
    // joined by dashes counts, "see below" in the same field does not. A mail system's mailbox
    // counts in From and in Return-Path, but not in Sender. A mailbox named "mailer" counts
    // nowhere, although it looks much like the daemon's.
    const Fields fieldSets[] = {
        {"From: Mail Delivery System <MAILER-DAEMON@mx.example.net>\n", true},
        {"From: Mail Support <support@provider.example>\nReturn-Path: <>\n", true},
        {"From: Mail Support <support@provider.example>\n"
         "Return-Path: <MAILER-DAEMON@mx.example.net>\n",
         true},
        {"From: Anna Berg <info@annaberg.example>\nAuto-Submitted: auto-generated\n", true},
        {"From: Anna Berg <info@annaberg.example>\nX-Failed-Recipients: kim@example.org\n", true},
        {"From: Anna Berg <info@annaberg.example>\n"
         "X-DSNContext: 7ce717b1 - 1196 - 00000002 - 00000000\n",
         true},
        {"From: Lena Hoff <lena@hoff-family.example>\nSender: postmaster@hoff-family.example\n",
         false},
        {"From: Anna Berg <info@annaberg.example>\nX-MS-Exchange-Message-Is-Ndr:\n", false},
        {"From: Anna Berg <info@annaberg.example>\nX-DSNContext: see below\n", false},
        {"From: Tom Mailer <mailer@tommailer.example>\n"
         "Return-Path: <mailer@tommailer.example>\n",
         false},
    };
    for (const Fields& set : fieldSets) {
        for (const std::string& note : notes) {
            // The subject is now "Undeliverable" for all the sets, also for those that expect a
            // letter, so a notice's subject together with these weaker marks is still not enough.
            BounceClassification result = ClassifyBounceMessage(
                set.fields + std::string("To: news@lists.example.org\nSubject: Undeliverable\n\n") +
                note);
            EXPECT_EQ(result.bounceClass, set.evidence ? Undeliverable : NotABounce)
                << set.fields << note;
            // The recipient has to follow the class: a letter that names the address must leave
            // the list empty, and a notice must yield that one address in each of the languages.
            EXPECT_EQ(result.RecipientList(), set.evidence ? "kim@example.org" : "")
                << set.fields << note;
        }
    }
}

// A mark that a person's mail may carry as well counts beside a notice's other marks: a notice
// that says a program wrote it, with no code, no returned copy and no notice's subject, is a
// report where "Sender" names a mail system's mailbox or Exchange marks it, and only there.
TEST(ClassifyBounce, MarksPeoplesMailMayCarryCountBesideANoticesOthers)
{
    // Inserts the extra fields between From and To. They have to be empty or end with a line feed,
    // or the To line would become part of them.
    auto notice = [](const std::string& fields) {
        return "From: Mail Support <support@provider.example>\n" + fields +
               "To: news@lists.example.org\nSubject: Garden News\n\n"
               "This message was generated automatically.\n\n"
               "Your message to kim@example.org could not be delivered: the mailbox does not "
               "exist.\n";
    };
    // One text, three headers. Without a mark it is no bounce, although it says that it was
    // generated automatically; a postmaster in Sender or Exchange's field turns it into a hard
    // one. The same two marks left the terse notes of the test before as letters, because those
    // notes say nothing of a program. So neither the mark nor the sentence is enough alone, and
    // the two together are.
    const ClassificationCase cases[] = {
        {"no mark", notice(""), "none", ""},
        {"a postmaster in Sender", notice("Sender: postmaster@provider.example\n"), "hard",
         "kim@example.org"},
        {"Exchange's notice field", notice("X-MS-Exchange-Message-Is-Ndr:\n"), "hard",
         "kim@example.org"},
    };
    ExpectClassifications(cases);
}

// A person may paste a provider's notice, layout and all, and write above it, below it or between
// two pastes: a remark or a question in a paragraph of its own makes it their letter, also a
// question or a request that names the notice's code or address, one from a provider's support
// mailbox, and a greeting above and thanks below. A notice's own last lines (a code, an address, a
// link, a program's words) or its own paragraphs between its lines keep it a notice.
TEST(ClassifyBounce, APersonsRemarkBelowAPastedNoticeIsNoBounce)
{
    const std::string to = "To: news@lists.example.org\n";
    // The subject "got this back" is a person's, yet some rows expect a bounce under it. The body
    // decides in both directions.
    auto message = [&](const std::string& sender, const std::string& body) {
        return "From: " + sender + "\n" + to + "Subject: got this back\n\n" + body;
    };
    // Ends with an empty line, as the two notices below do. Whatever a row adds after it is
    // therefore a paragraph of its own; without the empty line a remark would run on from the
    // server's reply and could pass for part of it.
    const std::string google =
        "Delivery to the following recipient failed permanently:\n\n     kim@example.org\n\n"
        "Technical details of permanent failure:\n"
        "550 5.1.1 The email account that you tried to reach does not exist.\n\n";
    // Has its failed address on a line with a date and time behind it and the code indented below,
    // so the scan must not expect the address to stand alone.
    const std::string exchangeGerman =
        "Ihre Nachricht hat einige oder alle Empf\xc3\xa4nger nicht erreicht.\n\n"
        "      Betreff: Garten\n\n"
        "Folgende(r) Empf\xc3\xa4nger konnte(n) nicht erreicht werden:\n\n"
        "      kim@example.de am 05.03.2024 10:12\n"
        "            550 5.1.1 Benutzer unbekannt\n\n";
    const std::string exchangeFrench =
        "Votre message n'a pas pu atteindre tous les destinataires.\n\n"
        "      kim@example.fr le 05/03/2024 10:12\n"
        "            550 5.1.1 utilisateur inconnu\n\n";
    // The added paragraph makes the letter, wherever it stands: above, below or between two
    // notices. Naming the code does not turn it back into a notice, so "what does 550 5.1.1 mean"
    // is a question like any other, and neither does naming the failed address in "is gone, please
    // remove her". In the row without a known layout, two pasted lines followed by "please remove
    // her" are a letter too.
    const ClassificationCase cases[] = {
        {"a remark below",
         message("Nora Ekholm <nora@example.net>", google + "came back again, fyi\n"), "none", ""},
        {"a question below",
         message("Nora Ekholm <nora@example.net>", google + "is kim still on the list?\n"), "none",
         ""},
        {"in German, a question below",
         message("Karl Weber <karl@example.de>",
                 exchangeGerman + "Ist die Adresse noch in der Liste?\n"),
         "none", ""},
        {"in French, a remark below",
         message("Claire Morel <claire@example.fr>",
                 exchangeFrench + "Re\xc3\xa7u ce matin apr\xc3\xa8s la lettre d'info.\n"),
         "none", ""},
        {"a question below, from a provider's support mailbox",
         message("Mail Support <support@provider.example>",
                 google + "Need help? Ask your admin.\n"),
         "none", ""},
        {"a question about the code below",
         message("Nora Ekholm <nora@example.net>",
                 google + "what does 550 5.1.1 mean, her address or your server?\n"),
         "none", ""},
        {"in German, a question about the code below",
         message("Karl Weber <karl@example.de>",
                 exchangeGerman + "Ist 550 5.1.1 ein Fehler bei ihr oder bei euch?\n"),
         "none", ""},
        {"a question about the code above",
         message("Nora Ekholm <nora@example.net>",
                 "Is 550 5.1.1 her problem or ours?\n\n" + google),
         "none", ""},
        {"a remark above the paste",
         message("Anna Berg <info@annaberg.example>",
                 "got this back this morning:\n\n" + google),
         "none", ""},
        {"a request that names the address below",
         message("Chess Club <contact@chessclub.example>",
                 google + "kim@example.org is gone, please remove her\n"),
         "none", ""},
        {"a request below a paste of two lines in no layout",
         message("Chess Club <contact@chessclub.example>",
                 "Undeliverable: kim@example.org\n550 5.1.1 user unknown\n\nplease remove her\n"),
         "none", ""},
        {"a remark between two pastes",
         message("Nora Ekholm <nora@example.net>",
                 google + "and this one came back too, the same morning:\n\n" + exchangeFrench),
         "none", ""},
        {"in German, a question between two pastes",
         message("Karl Weber <karl@example.de>",
                 exchangeGerman + "Und das hier, gleiche Liste?\n\n" + exchangeGerman),
         "none", ""},
        {"a greeting above and thanks below a notice that asks not to be answered",
         message("Mail Gateway <gw@example.net>",
                 "Hi!\n\nThis is the MAILER-DAEMON, please DO NOT REPLY to this e-mail.\n\n"
                 "An error has occurred while attempting to deliver a message for\n"
                 "the following list of recipients:\n\n"
                 "di@example.com: 550 5.1.1 user unknown\n\nThanks\n"),
         "none", ""},
        {"a notice's own short paragraph between its lines",
         message("Nora Ekholm <nora@example.net>",
                 "This is the mail system at host mx.example.net.\n\n"
                 "I'm sorry to have to inform you that your message could not\n"
                 "be delivered to one or more recipients.\n\n"
                 "                   The mail system\n\n"
                 "<kim@example.org>: host mx.example.org said: 550 5.1.1 user unknown\n"),
         "hard", "kim@example.org"},
        {"a notice's own link in its last lines",
         message("Nora Ekholm <nora@example.net>",
                 google + "Learn more at https://support.example.com/mail/answer/6596\n"),
         "hard", "kim@example.org"},
        {"a notice's own code in its last lines",
         message("Karl Weber <karl@example.de>", exchangeGerman +
                                                     "Diagnose: Remoteserver hat 550 zur\xc3\xbc"
                                                     "ckgegeben\n"),
         "hard", "kim@example.de"},
        {"a program's words in its last lines",
         message("Nora Ekholm <nora@example.net>",
                 google + "This message was generated automatically.\n"),
         "hard", "kim@example.org"},
    };
    // The last rows keep a person's sender and subject and are still bounces, since their added
    // lines are a notice's own: a link after "Learn more at", a labelled line with the code, or a
    // sentence saying that the message was generated automatically. The signature "The mail
    // system" between two paragraphs is no remark either.
    ExpectClassifications(cases);
}

// A person's one-line note may open with a notice's word as a label and then ask; a notice's
// field states a value, and a field of the returned message may hold a question of its own.
TEST(ClassifyBounce, ANoticesWordAsALabelThenAskingIsNoBounce)
{
    const std::string to = "To: news@lists.example.org\n";
    // Sender and text vary while the subject stays "newsletter", which speaks neither for a notice
    // nor for a letter.
    auto note = [&](const std::string& sender, const std::string& text) {
        return "From: " + sender + "\n" + to + "Subject: newsletter\n\n" + text;
    };
    // What follows the value decides. "Undeliverable:" with an address and a bracketed code is a
    // notice's field and a hard bounce, even from a person's name; the same line going on with "-
    // please have a look" or a question is a letter. A question in a following "Subject:" line
    // belongs to the returned message and changes nothing. After "Reason:" the words "please check
    // the address" are read as part of the server's reason, so that row stays a bounce.
    const ClassificationCase cases[] = {
        {"a plea after the label",
         note("Pia Lund <pia@example.net>",
              "Undeliverable: kim@example.org (550 5.1.1) - please have a look\n"),
         "none", ""},
        {"a question after the label",
         note("Pia Lund <pia@example.net>",
              "Undeliverable: kim@example.org, 550 5.1.1 - is that address wrong?\n"),
         "none", ""},
        {"in German, a plea",
         note("Jonas Berg <jonas@example.de>",
              "Unzustellbar: kim@example.de (550 5.1.1) - bitte pr\xc3\xbc"
              "fen\n"),
         "none", ""},
        {"in Dutch, a question",
         note("Sanne de Wit <sanne@example.nl>",
              "Onbestelbaar: kim@example.nl (550 5.1.1) - klopt dit adres nog?\n"),
         "none", ""},
        {"in Swedish, a plea",
         note("Erik Lund <erik@example.se>",
              "Olevererbart: kim@example.se (550 5.1.1) - sn\xc3\xa4lla kolla\n"),
         "none", ""},
        {"the label and a value only",
         note("Pia Lund <pia@example.net>", "Undeliverable: kim@example.org (550 5.1.1)\n"), "hard",
         "kim@example.org"},
        {"a question in the returned message's subject",
         note("Pia Lund <pia@example.net>",
              "Undeliverable: kim@example.org (550 5.1.1)\nSubject: Are you coming?\n"),
         "hard", "kim@example.org"},
        {"a plea under a label that is no notice's word",
         note("Pia Lund <pia@example.net>",
              "Message to kim@example.org could not be delivered.\n"
              "Reason: 550 5.1.1 user unknown, please check the address\n"),
         "hard", "kim@example.org"},
    };
    ExpectClassifications(cases);
}

TEST(PrepareBounceText, CutsRemovesReceivedAndEndsLinesWithCrLf)
{
    // One Received field opens the header and another stands between two fields to be kept, so
    // removing just the first, or cutting everything up to the last, would fail the checks below.
    std::string head = "Received: from a by b; Tue, 5 Mar 2024 09:30:00 +0100\n"
                       "From: MAILER-DAEMON@example.org\n"
                       "Received: from c by d; Tue, 5 Mar 2024 09:30:01 +0100\n"
                       "Subject: failure notice\n\n";
    // The run of x alone is as long as the limit, so the marker after it lies beyond the cut
    // however long the header is.
    std::string body = std::string(kBounceTextLimit, 'x') + "\nTAIL-MARKER\n";
    std::string prepared = PrepareBounceText(head + body);
    EXPECT_EQ(prepared.find("Received:"), std::string::npos);
    EXPECT_NE(prepared.find("From: MAILER-DAEMON@example.org\r\n"), std::string::npos);
    EXPECT_EQ(prepared.find("TAIL-MARKER"), std::string::npos);
    // Looks at each line feed in turn and wants a carriage return right before it. The check is an
    // ASSERT, which stops at the first bare one and so avoids a failure for each line of a long
    // text.
    for (std::size_t at = prepared.find('\n'); at != std::string::npos;
         at = prepared.find('\n', at + 1))
        ASSERT_EQ(prepared[at - 1], '\r') << "bare line feed at " << at;

    // A "Received" field past the cut belongs to nothing the analysis reads.
    std::string late = "From: a@example.org\n\n" + std::string(kBounceTextLimit, 'y') +
                       "\nReceived: from e by f\n";
    // The cut has already dropped this field with the rest of the tail, so it cannot come back
    // through the step that removes Received fields.
    EXPECT_EQ(PrepareBounceText(late).find("Received:"), std::string::npos);
}

// Broken input has to come through without an exception and must not be taken for a failed
// delivery, since that class can cost a member their place on the list.
TEST(ClassifyBounce, MalformedMessagesAreNoBounceAndNoError)
{
    // The row of control bytes gives its length, 14, because it starts with a zero byte: built
    // from the literal alone, the string would be empty and repeat the first row. The others break
    // off where a reader might run on: a header with no body, a status part that ends inside an
    // address, an empty boundary, and 200000 at signs, which a scan for addresses has to get
    // through.
    const std::string texts[] = {
        "",
        "\n\n\n",
        std::string("\0\x01\xff\xfe garbage \x80", 14),
        "From: MAILER-DAEMON@example.org\nSubject: Undelivered Mail\n", // header only
        "Content-Type: multipart/report; report-type=delivery-status; boundary=b\n\n--b\n"
        "Content-Type: message/delivery-status\n\nFinal-Recipient: rfc822; x", // cut short
        "Content-Type: multipart/report; boundary=\"\"\n\n--\n--\n",
        "From: MAILER-DAEMON@example.org\nSubject: failure notice\n\n" + std::string(200000, '@'),
    };
    for (const std::string& text : texts) {
        BounceClassification result;
        // The assignment is made inside the macro, so the result is declared before it. The
        // message shows the first 40 characters at most, which keeps the long row out of the
        // test's output; for the empty text substr gives an empty string.
        EXPECT_NO_THROW(result = ClassifyBounceMessage(text)) << text.substr(0, 40);
        // Asks for less than NotABounce: a subject such as "Undelivered Mail" with no text may be
        // read as some report, as long as nobody counts as undeliverable.
        EXPECT_NE(result.bounceClass, Undeliverable) << text.substr(0, 40);
    }
}

TEST(StatusCodes, CodesCountOnlyWhereTheyStandAlone)
{
    struct Case {
        const char* text;
        // An empty string stands for no enhanced status, and a reply of 0 below for no reply code.
        const char* enhanced;
        int reply;
    };
    const Case cases[] = {
        {"said: 550 5.1.1 <a@b.c>: User unknown", "5.1.1", 550},
        {"550-5.7.1 [192.0.2.10      12] Our system", "5.7.1", 550},
        {"Sorry, no mailbox here by that name. (#5.1.1)", "5.1.1", 0},
        {"<EXCH01.example.ie #5.1.10>", "5.1.10", 0},
        {"554: delivery error: dd", "", 554},
        {"host [192.0.2.54] and 10.4.5.6 on Postfix 2.5.5, 5.12.2023", "2.5.5", 0},
        {"connect to mx[198.51.100.4]:25: Connection timed out", "", 0},
        {"queue id 4TqR5x450 at 2024-03-05T08:30:15.1234567Z (AS3130)", "", 0},
        {"Status: 4.4.7", "4.4.7", 0},
        {"no code here", "", 0},
    };
    // The two searches run on the same text but are independent: "554: delivery error" has a reply
    // and no status, "Status: 4.4.7" the reverse.
    for (const Case& c : cases) {
        EXPECT_EQ(FindEnhancedStatus(c.text), c.enhanced) << c.text;
        EXPECT_EQ(FindSmtpReplyCode(c.text), c.reply) << c.text;
    }
    // In running text only failure classes count: "2.5.5" there is a version.
    EXPECT_EQ(FindFailureStatus("on Postfix 2.5.5: said 4.2.2 mailbox full"), "4.2.2");
    // A status ending in ".0.0" says no more than its class, so a precise one from the diagnostic
    // text replaces it: 5.0.0 becomes 5.1.1.
    EXPECT_EQ(RefineStatus("5.0.0", "550 5.1.1 <a@b.c>: User unknown"), "5.1.1");
    // A status that is already precise stays, even when the text names another one.
    EXPECT_EQ(RefineStatus("5.2.2", "550 5.1.1 other"), "5.2.2");
    // The classes have to agree: 4.0.0 is not refined by a 5.1.1, which would turn a temporary
    // failure into a permanent one.
    EXPECT_EQ(RefineStatus("4.0.0", "550 5.1.1 mismatched class"), "4.0.0");
    // With no status given, the reply supplies the class from its first digit: 554 becomes 5.0.0.
    // In the next line a comment in brackets after the status is dropped.
    EXPECT_EQ(RefineStatus("", "smtp; 554 delivery error"), "5.0.0");
    EXPECT_EQ(RefineStatus("5.1.1 (bad destination mailbox address)", ""), "5.1.1");
}

TEST(DeliveryStatus, ReadsRecipientBlocksAsServersWriteThem)
{
    // The first block describes the report as a whole and must not count as a recipient. Field
    // names come in any case, a value may go on in an indented line, and the second recipient is
    // set off by a line of blanks instead of an empty one; taken strictly, that line would
    // continue the diagnostic, and the two recipients would merge.
    const std::string body = "Reporting-MTA: dns; mail.example.com\n"
                             "X-Postfix-Sender: rfc822; news@example.org\n"
                             "\n"
                             "action: Failed\n"
                             "FINAL-RECIPIENT: rfc822;<Ann@Example.com>\n"
                             "Status: 5.1.1\n"
                             "Diagnostic-Code: smtp; 550 5.1.1 <Ann@Example.com>: Recipient\n"
                             "    address rejected\n"
                             "   \n"
                             "Final-Recipient: LOCAL; bob\n"
                             "Original-Recipient: rfc822; bob@example.com\n"
                             "Action: delayed (retrying)\n";
    std::vector<DeliveryStatusRecipient> recipients = ParseDeliveryStatus(body);
    ASSERT_EQ(recipients.size(), 2u);
    // The type before the semicolon and the angle brackets go, while the capitals of the address
    // stay as the server wrote them.
    EXPECT_EQ(recipients[0].finalRecipient, "Ann@Example.com");
    // The action is lowered, so "Failed" can be compared with "failed" wherever it is used.
    EXPECT_EQ(recipients[0].action, "failed");
    // The continued line is joined with one blank in place of the line break and its four spaces,
    // and the leading "smtp;" is cut off.
    EXPECT_EQ(recipients[0].diagnosticCode,
              "550 5.1.1 <Ann@Example.com>: Recipient address rejected");
    // "LOCAL; bob" is a local name and no address, so the field stays empty and does not pass
    // "bob" on. Original-Recipient still gives the full address for this block.
    EXPECT_EQ(recipients[1].finalRecipient, "");
    EXPECT_EQ(recipients[1].originalRecipient, "bob@example.com");
    // Words in brackets after the action are dropped as well: "delayed (retrying)" reads
    // "delayed".
    EXPECT_EQ(recipients[1].action, "delayed");
}

TEST(DeliveryStatus, RecipientFieldsWithControlBytesNameNobody)
{
    struct Case {
        // A std::string and not a literal, because one value holds a zero byte that a const char*
        // would end at.
        std::string value;
        const char* expected;
    };
    // A control byte anywhere in the value makes the whole field count for nothing. Cutting at the
    // byte would be wrong: for the value with a zero byte, the 26 characters before it form a
    // complete address that the field as a whole does not state. The given length of 44 keeps the
    // part behind the zero byte in the string. An X.400 value yields an address only where it
    // carries one after "SMTP=".
    const Case cases[] = {
        {"rfc822; victim@example.org", "victim@example.org"},
        {"rfc822;<Ann@Example.com>", "Ann@Example.com"},
        {"rfc822; smtp=ann@example.com", "ann@example.com"},
        {"rfc822; victim@example.org\rBcc: ann@example.com", ""},
        {std::string("rfc822; victim@example.org\0.attacker.example", 44), ""},
        {"rfc822; victim@exa\x01mple.org", ""},
        {"rfc822; victim@example.org\x7f", ""},
        {"x400; c=US;a= ;p=Example;o=Mail;s=Lee", ""},
        {"x400; c=US;a= ;p=Example;o=Exchange;dda:SMTP=lee@example.com;", "lee@example.com"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddressOfRecipientField(c.value), c.expected) << c.value;

    // The reader of the delivery status part judges the field as the message holds it.
    std::string block = std::string("Final-Recipient: rfc822; victim@example.org\0.evil.example\n"
                                    "Action: failed\nStatus: 5.1.1\n",
                                    87);
    // The block is built with its full length of 87 so that the zero byte and all that follows it
    // reach the parser.
    std::vector<DeliveryStatusRecipient> recipients = ParseDeliveryStatus(block);
    ASSERT_EQ(recipients.size(), 1u);
    EXPECT_EQ(recipients[0].finalRecipient, "");
    // A field that names nobody empties that field and no more: the block still counts as a
    // recipient, and the Action after the zero byte is still read.
    EXPECT_EQ(recipients[0].action, "failed");
}

// Handed to the line readers below as the test for the list's own address. They pass over each
// address it accepts, since a notice often names the sender of the message beside the recipient
// that failed.
bool IsTheListsAddress(std::string_view address)
{
    return SameAddress(address, "news@lists.example.org");
}

// Text of a notice and the addresses expected from it, in the order in which they appear; an empty
// vector means that no line names a recipient.
struct RecipientLinesCase {
    const char* text;
    std::vector<std::string> expected;
};

TEST(FailedRecipientLines, TakesOnlyLinesThatNameARecipient)
{
    // Position on the line decides. An address that opens a line or follows "delivered to" is a
    // recipient; one inside a server's reply, as in "Remote host said: 550", or in "Write to"
    // advice is not. A line quoted with ">" is skipped, yet ">>> RCPT To:" is a server's
    // transcript and counts. An address repeated in a "mailto:" link right behind itself is
    // reported once.
    const RecipientLinesCase cases[] = {
        {"<ann@example.com>:\nRemote host said: 550 <bob@example.com>... unknown",
         {"ann@example.com"}},
        {"  SMTP=ann@example.com\n    mailbox disabled", {"ann@example.com"}},
        {"ann@example.com<mailto:ann@example.com>\nThe address couldn't be found.",
         {"ann@example.com"}},
        {"Your message wasn't delivered to ann@example.com because...", {"ann@example.com"}},
        {">>> RCPT To:<ann@example.com>\n<<< 550 5.1.1 User unknown", {"ann@example.com"}},
        {"Write to help@example.net or news@lists.example.org if in doubt.", {}},
        {"> <quoted@example.com>: host said 550", {}},
        {"<news@lists.example.org>: sender\n<ann@example.com>... User unknown\n"
         "<bob@example.com>... User unknown",
         {"ann@example.com", "bob@example.com"}},
        {"554 <ann@example.com>... Remote protocol error\n"
         "<<< 550 You cannot send to yourself (sender@example.net).",
         {"ann@example.com"}},
        {"Delivery to the following recipients failed permanently:\n   * ann@example.com",
         {"ann@example.com"}},
    };
    for (const RecipientLinesCase& c : cases)
        EXPECT_EQ(FailedRecipientsInLines(c.text, IsTheListsAddress), c.expected) << c.text;
}

TEST(FailedRecipientLines, TakesTheAddressAfterALayoutsOwnWords)
{
    // Written in small letters, while the texts below have "The following addresses": the search
    // does not depend on case.
    const std::string_view words[] = {"delivering your mail to", "----- the following addresses"};
    // An address after the words on the same line is taken at once. If a heading has none, the
    // next line that is not empty must open with it. In the third row that line is a bracketed
    // reason, so nothing is found, and the address one line further down is not searched for.
    // Quoted lines and the list's own address are left out here as well.
    const RecipientLinesCase cases[] = {
        {"There was an error delivering your mail to <ann@example.com>.", {"ann@example.com"}},
        // The heading names none: the address opens the next line that is not empty.
        {"   ----- The following addresses had delivery problems -----\n\npostmaster@example.com\n",
         {"postmaster@example.com"}},
        {"----- The following addresses had errors -----\n(reason: 550 Host unknown)\n"
         "<ann@example.com>",
         {}},
        {"> There was an error delivering your mail to <quoted@example.com>.", {}},
        {"There was an error delivering your mail to <news@lists.example.org>.", {}},
    };
    for (const RecipientLinesCase& c : cases)
        EXPECT_EQ(AddressesAfterWords(c.text, words, IsTheListsAddress), c.expected) << c.text;
}

// Some systems list bare mailbox names without a domain. This reader returns them as they stand;
// in the whole classification they are then completed, as the "coolkid99" and "jsmith" rows above
// show.
TEST(FailedRecipientLines, ReadsMailboxNamesListedUnderAFailureHeading)
{
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    // Names may be indented by a tab, by spaces or not at all, and an empty line may separate them
    // from the heading. A remark in brackets behind a name is dropped, so "ann (user not found)"
    // gives "ann", and the "Reason:" line after the list is not taken for another name.
    const Case cases[] = {
        {"Your mail to the following recipients could not be delivered:\n\tann\n\tbob.lee\n",
         {"ann", "bob.lee"}},
        {"was not delivered to:\n\n  ann (user not found)\n\nReason: no such user\n", {"ann"}},
        {"----- The following addresses had permanent fatal errors -----\nann\n", {"ann"}},
        // A sentence, a path or a program is no mailbox name; nor is a word under prose.
        {"The following recipients could not be delivered:\nsave to /var/mail/ann\n", {}},
        {"The following addresses failed:\n\"|/usr/bin/procmail\"\n", {}},
        {"We could not reach you today.\nann\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalPartsAfterRecipientHeading(c.text), c.expected) << c.text;
}

TEST(AddressScan, FindsAddressesInServerProse)
{
    // The second address differs from the first only in its capitals, so it is a repeat: each
    // address is listed once, in the spelling seen first. Angle brackets, dots after a bracket and
    // the full stop that ends the sentence are not part of an address.
    EXPECT_EQ(
        FindAddressesInText("<a.b@example.com>: host said 550 <A.B@EXAMPLE.COM>... "
                            "RCPT TO:<c@mail.example.co.uk>. Write to d@example.org."),
        (std::vector<std::string>{"a.b@example.com", "c@mail.example.co.uk", "d@example.org"}));
    // Each of these misses one thing an address needs: a dot in the domain, a local part, a domain
    // that is not an IP address, a last label that is not a number, and something after the final
    // dot.
    EXPECT_TRUE(
        FindAddressesInText("user@localhost, @example.com, x@1.2.3.4, y@z.4, a@b.").empty());
    // Anonymised notices name real recipients so.
    EXPECT_EQ(FindAddressesInText("User mailbox exceeds allowed size: a@b.c"),
              std::vector<std::string>{"a@b.c"});
}

} // namespace
