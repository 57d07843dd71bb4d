// A members file of this version into which another program wrote (a SQLite browser, a script,
// through SQLite alone): rows with the empty identity, one with another member's, an address
// changed without its identity, a row without an address and rows under ids this program cannot
// hold. The assembled engine opens it: a broadcast through the real SMTP server (aiosmtpd) gets
// one copy to each member's own address, and unsubscribe requests and a bounce read from the real
// POP3 server (Dovecot) through the list's rules take off the members they name and no other.
#include "datalayer/CMailingList.h"
#include "memberdaemon/SqliteMemberMapper.h"

#include "ListMailSupport.h"
#include "support/LogCapture.h"
#include "support/SmtpTestServer.h"
#include "support/SqliteScript.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kList = "{0000-LIST-OUTSIDE}";

// The program wrote ann, bob and ivy; another program then wrote the rest with SQLite alone.
void WriteMembersFile(const std::filesystem::path& path)
{
    {
        MemberDaemon::SqliteMemberMapper mapper(path, nullptr);
        for (const char* email : {"ann@example.org", "bob@example.org", "ivy@example.org"}) {
            MemberDaemon::MemberRecord member;
            member.SetEmail(email);
            member.SetOwnerId(kList);
            mapper.Insert(member, false);
        }
        mapper.Close();
    }
    testsupport::CreateDatabaseFromScript(
        "INSERT INTO members (id, email, owner_id, email_key) VALUES "
        "(10, 'frank@example.org', '" +
            kList +
            "', ''), "
            "(11, 'gina@example.org', '" +
            kList +
            "', ''), "
            "(12, 'gus@example.org', '" +
            kList +
            "', 'bob@example.org'), "
            "(13, NULL, '" +
            kList +
            "', NULL), "
            "(-1, 'cy@example.org', '" +
            kList +
            "', 'cy@example.org'), "
            "(2147483649, 'dee@example.org', '" +
            kList +
            "', 'dee@example.org'), "
            "(4294967297, 'eve@example.org', '" +
            kList +
            "', 'eve@example.org'), "
            "(9223372036854775807, 'fay@example.org', '" +
            kList +
            "', 'fay@example.org');"
            "UPDATE members SET email = 'ivan@example.org' WHERE email = 'ivy@example.org';",
        path);
}

class OutsideWrittenMembers : public enginetest::ListMailTest {};

TEST_F(OutsideWrittenMembers, EachMemberGetsItsCopyAndLeavesAlone)
{
    testsupport::LogCapture log;
    WriteMembersFile(testsupport::DataFolder() / "members.db3");
    DataLayer::CMailingList list = StartEngineWithList(kList, "Outside");

    // One copy to each member's own address; the row without an address gets none.
    EXPECT_THAT(Broadcast(list, "Spring", 10),
                testing::UnorderedElementsAre(
                    "ann@example.org", "bob@example.org", "ivan@example.org", "frank@example.org",
                    "gina@example.org", "gus@example.org", "cy@example.org", "dee@example.org",
                    "eve@example.org", "fay@example.org"));
    EXPECT_EQ(log.Containing("are stored without an address").size(), 1u)
        << testing::PrintToString(log.Taken());

    // frank (stored with the empty identity) and ivan (whose address was changed outside) ask to
    // leave; eve's server (eve was stored under 4294967297, which read as ann's id 1) reports her
    // address gone.
    const std::string to = "To: " + user_ + "@example.test\r\n";
    for (const char* from : {"Frank <frank@example.org>", "ivan@example.org"})
        server_->Deliver(user_, std::string("From: ") + from + "\r\n" + to +
                                    "Subject: unsubscribe\r\nMessage-ID: <leave." +
                                    std::string(from).substr(0, 4) +
                                    "@example.org>\r\n\r\nPlease remove me.\r\n");
    server_->Deliver(user_, enginetest::BounceReport(to, "eve@example.org"));
    EXPECT_TRUE(RunCycle()) << testing::PrintToString(log.Taken());
    EXPECT_THAT(enginetest::StoredEmails(list),
                testing::UnorderedElementsAre(
                    "ann@example.org", "bob@example.org", "gina@example.org", "gus@example.org", "",
                    "cy@example.org", "dee@example.org", "fay@example.org"))
        << testing::PrintToString(log.Taken());
    EXPECT_EQ(log.Containing("are stored without an address").size(), 1u);
}

} // namespace
