// People write to a list about mail that failed, with the code they got, from whatever mailbox
// they have: a family's info@, a club whose name says "Team", a surname that is also a word of a
// service, a mail program that names the family's postmaster@ as its sender; they forward the
// notice they got or paste it and remark on it. The assembled engine reads their notes and a mail
// system's report from the real POP3 server (Dovecot) in one cycle: the report takes its member
// off, each note reaches the list's rules as the person's own mail, and no member a note names
// leaves.
#include "datalayer/CMailingList.h"
#include "memberdaemon/MemberRecord.h"

#include "ListMailSupport.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Note(const std::string& from, const std::string& to, const std::string& subject,
                 const std::string& id, const std::string& text)
{
    return "From: " + from + "\r\n" + to + "Subject: " + subject + "\r\nMessage-ID: <" + id +
           "@notes.example>\r\n\r\n" + text + "\r\n";
}

class PeoplesNotes : public enginetest::ListMailTest {};

TEST_F(PeoplesNotes, ANoteAboutAFailedDeliveryRemovesNobody)
{
    testsupport::LogCapture log;
    DataLayer::CMailingList list = StartEngineWithList("{0000-LIST-NOTES}", "Notes");
    // The addresses the notes name stay; the report's member and a note's writer who asks to
    // leave go.
    const std::vector<std::string> named = {"ann@example.org", "bob@example.org", "cy@example.org",
                                            "kim@example.de",  "kim@example.org", "kim@example.nl",
                                            "kim@example.se",  "kim@example.com", "kim@example.fr",
                                            "lea@example.de",  "rory@example.ie", "uwe@example.de",
                                            "kim@example.pl",  "kari@example.no"};
    std::vector<std::string> members = named;
    members.insert(members.end(), {"dee@example.org", "admin@tombaker.example"});
    for (const std::string& email : members) {
        MemberDaemon::MemberRecord member;
        member.SetEmail(email);
        list.GetMembers().Insert(member);
    }

    const std::string to = "To: " + user_ + "@example.test\r\n";
    server_->Deliver(user_, Note("Anna Berg <info@annaberg.example>", to, "newsletter", "n1",
                                 "Mail delivery failed to ann@example.org: 550 5.1.1 user "
                                 "unknown. Please take her off the list."));
    server_->Deliver(user_, Note("Riverside Tennis Team <riverside.tennis@example.org>", to,
                                 "club list", "n2",
                                 "Message to cy@example.org could not be delivered, 550 5.1.1 "
                                 "recipient rejected. Please check the list."));
    // Its writer asks to leave; the address it names stays.
    server_->Deliver(user_, Note("Tom Service <admin@tombaker.example>", to, "unsubscribe", "n3",
                                 "Mail delivery failed to bob@example.org, 550 5.1.1 user "
                                 "unknown. Please unsubscribe me too."));
    // Notes that each took a member off: the family's postmaster@ as the mail program's Sender, a
    // person called Mailer, forwards out of Outlook in Dutch and Swedish under a line, a notice
    // pasted under a short line with its returned copy, a request naming the address below a
    // paste, a remark naming an address between two pastes, a line naming the address above a
    // notice forwarded under Outlook's "-----Original Message-----" in English, German, Polish or
    // Norwegian, or attached.
    for (const char* note :
         {"human_sender_postmaster_german.eml", "human_mailer_own_domain.eml",
          "human_dutch_outlook_forward.eml", "human_swedish_outlook_forward.eml",
          "human_short_line_above_paste_with_copy.eml", "human_french_request_below_paste.eml",
          "human_remark_between_names_address.eml", "human_original_message_forward.eml",
          "human_original_message_german.eml", "human_original_message_polish.eml",
          "human_original_message_norwegian.eml", "human_notice_forwarded_as_attachment.eml"})
        server_->Deliver(user_, testsupport::ReadFileBytes(
                                    testsupport::FixturePath(std::string("bounces/") + note)));
    server_->Deliver(user_, enginetest::BounceReport(to, "dee@example.org"));
    EXPECT_TRUE(RunCycle()) << testing::PrintToString(log.Taken());

    EXPECT_THAT(enginetest::StoredEmails(list), testing::UnorderedElementsAreArray(named))
        << testing::PrintToString(log.Taken());
}

} // namespace
