// People write to a list about mail that failed, with the code they got, from whatever mailbox
// they have: a family's info@, a club whose name says "Team", a surname that is also a word of a
// service. The assembled engine reads their notes and a mail system's report from the real POP3
// server (Dovecot) in one cycle: the report takes its member off, each note reaches the list's
// rules as the person's own mail, and no member a note names leaves.
#include "datalayer/CMailingList.h"
#include "memberdaemon/MemberRecord.h"

#include "ListMailSupport.h"
#include "support/LogCapture.h"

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
    for (const char* email : {"ann@example.org", "bob@example.org", "cy@example.org",
                              "dee@example.org", "admin@tombaker.example"}) {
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
    server_->Deliver(user_, enginetest::BounceReport(to, "dee@example.org"));
    EXPECT_TRUE(RunCycle()) << testing::PrintToString(log.Taken());

    EXPECT_THAT(
        enginetest::StoredEmails(list),
        testing::UnorderedElementsAre("ann@example.org", "bob@example.org", "cy@example.org"))
        << testing::PrintToString(log.Taken());
}

} // namespace
