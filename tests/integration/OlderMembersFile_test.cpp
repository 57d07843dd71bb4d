// A members file of the older version (the Windows program's, UTF-16, schema 1) that holds
// mailboxes in several spellings, as imports of that version made them, keeps its rows when the
// real program opens it, and the program treats each such mailbox as one subscriber: a broadcast
// through the real SMTP server (aiosmtpd) gets one copy for each, and an unsubscribe request and
// a bounce read from the real POP3 server (Dovecot) through the list's rules take it off the list
// with every row, so the next broadcast reaches neither.
#include "applydaemon/LeadSettings.h"
#include "datalayer/CMailingList.h"
#include "datalayer/CRuleInMem.h"

#include "ListMailSupport.h"
#include "support/LogCapture.h"
#include "support/SmtpTestServer.h"
#include "support/SqliteScript.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class OlderMembersFile : public enginetest::ListMailTest {};

// The members file of the older version (UTF-16, schema 1), as a data folder of the Windows
// program holds it: its third list has anna's mailbox in five spellings and bob's in two. The
// list sends a broadcast, then an unsubscribe request from one of anna's spellings and a bounce
// for one of bob's arrive by POP3, then a second broadcast goes out.
TEST_F(OlderMembersFile, EachMailboxGetsOneCopyAndLeavesWholeByMailOrBounce)
{
    testsupport::LogCapture log;
    testsupport::CreateDatabaseFromScript(
        testsupport::ReadFileBytes(testsupport::FixturePath("memberdaemon/members-utf16.sql")),
        testsupport::DataFolder() / "members.db3");
    DataLayer::CMailingList list = StartEngineWithList("{0000-LIST-THREE}", "Three");
    DataLayer::CRuleInMem addLead;
    DataLayer::CRuleInMem finalize;
    ASSERT_TRUE(ApplyDaemon::LoadAddLeadRules(list, addLead, finalize));
    using Ids = std::vector<std::int32_t>;
    ASSERT_EQ(list.GetMembers().GetIds(), (Ids{20, 21, 22, 23, 24, 25, 26, 27, 28, 29}));

    // One copy for each mailbox, to the first row's spelling in its ASCII form, in the first
    // row's name; kim's look-alike domain is given up as before.
    EXPECT_THAT(Broadcast(list, "Spring", 4),
                testing::UnorderedElementsAre("anna@xn--bcher-kva.example", "bob@example.org",
                                              "dora@xn--bcher-kva.example",
                                              "eve@xn--bcher-kva.example"));
    for (const testsupport::ReceivedSmtpMessage& message : smtp_->Messages()) {
        if (message.recipients == std::vector<std::string>{"bob@example.org"})
            EXPECT_THAT(message.content, testing::HasSubstr("To: Bob <bob@example.org>"));
    }
    for (const auto& [id, email] : std::vector<std::pair<int, std::string>>{
             {24, "ANNA@XN--BCHER-KVA.EXAMPLE"}, {26, "Bob@Example.org"},
             {27, "Anna@BÜCHER.example"}, {28, "anna@bu\xCC\x88" "cher.example"},
             {29, "anna@xn--bcher-kva.example"}})
        EXPECT_EQ(log.Containing("Member " + std::to_string(id) + " (" + email +
                                 ") of \"Three\" is passed over")
                      .size(),
                  1u)
            << id;

    // anna asks to leave from another spelling; bob's server reports another spelling gone.
    const std::string to = "To: " + user_ + "@example.test\r\n";
    server_->Deliver(user_, "From: Anna <Anna@XN--BCHER-KVA.example>\r\n" + to +
                                "Subject: unsubscribe\r\nMessage-ID: <leave@example.org>\r\n\r\n"
                                "Please remove me.\r\n");
    server_->Deliver(user_, enginetest::BounceReport(to, "Bob@EXAMPLE.ORG"));
    EXPECT_TRUE(RunCycle()) << testing::PrintToString(log.Taken());
    EXPECT_EQ(list.GetMembers().GetIds(), (Ids{20, 21, 22}))
        << testing::PrintToString(log.Taken());

    // Neither of them is mailed again.
    EXPECT_THAT(
        Broadcast(list, "Summer", 2),
        testing::UnorderedElementsAre("dora@xn--bcher-kva.example", "eve@xn--bcher-kva.example"));
}

} // namespace
