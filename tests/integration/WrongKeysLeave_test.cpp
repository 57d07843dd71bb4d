// Rows that another program stored in members.db3 under keys that are not their addresses'
// identities, in every way it can: a key copied from another member's row, an address changed
// together with its key, a row inserted with a borrowed key and one whose key is its address in
// capitals. Once with the program closed, once while the assembled engine runs (after the
// program's own writes), an unsubscribe by mail, one by the List-Unsubscribe link (the mail
// client's empty message to the mailto address) and bounces, read from the real POP3 server
// (Dovecot) through the list's rules, each take off the row of that address and no other.
#include "datalayer/CMailingList.h"
#include "memberdaemon/SqliteMemberMapper.h"

#include "ListMailSupport.h"
#include "support/LogCapture.h"
#include "support/SqliteScript.h"
#include "support/TestSupport.h"
#include "utility/text/AsciiCase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kList = "{0000-LIST-WRONG-KEYS}";

struct WrongKeys {
    std::string kept;     // whose key another row borrows
    std::string copiedTo; // leaves by mail
    std::string movedFrom;
    std::string movedTo;  // bounces
    std::string borrower; // leaves by the link
    std::string capitals; // bounces, in lower case
};

std::string At(const std::string& name)
{
    return name + "@example.org";
}

void StoreOwnMembers(const std::filesystem::path& path, const std::vector<std::string>& names)
{
    MemberDaemon::SqliteMemberMapper program(path, nullptr);
    for (const std::string& name : names) {
        MemberDaemon::MemberRecord member;
        member.SetEmail(At(name));
        member.SetOwnerId(kList);
        program.Insert(member, false);
    }
}

void WriteWrongKeys(const std::filesystem::path& path, const WrongKeys& rows)
{
    testsupport::CreateDatabaseFromScript(
        "UPDATE members SET email_key = '" + At(rows.kept) + "' WHERE email = '" +
            At(rows.copiedTo) + "';UPDATE members SET email = '" + At(rows.movedTo) +
            "', email_key = '" + At(rows.movedTo + "x") + "' WHERE email = '" +
            At(rows.movedFrom) + "';INSERT INTO members (email, owner_id, email_key) VALUES ('" +
            At(rows.borrower) + "', '" + kList + "', '" + At(rows.kept) + "'), ('" +
            At(rows.capitals) + "', '" + kList + "', '" + At(rows.capitals) + "');",
        path);
}

class WrongKeysLeave : public enginetest::ListMailTest {
protected:
    void AskToLeave(const WrongKeys& rows)
    {
        const std::string to = "To: " + user_ + "@example.test\r\n";
        server_->Deliver(user_, "From: <" + At(rows.copiedTo) + ">\r\n" + to +
                                    "Subject: unsubscribe\r\nMessage-ID: <leave." +
                                    rows.copiedTo + "@example.org>\r\n\r\nPlease remove me.\r\n");
        server_->Deliver(user_, "From: " + At(rows.borrower) + "\r\n" + to +
                                    "Subject: unsubscribe\r\nMessage-ID: <link." + rows.borrower +
                                    "@example.org>\r\n\r\n");
        for (const std::string& failed : {rows.movedTo, ToLowerAscii(rows.capitals)}) {
            std::string bounce = enginetest::BounceReport(to, At(failed));
            bounce.replace(bounce.find("<bounce@"), 8, "<bounce." + failed + "@");
            server_->Deliver(user_, bounce);
        }
    }
};

TEST_F(WrongKeysLeave, EachAddressLeavesWithItsOwnRowWrittenWhileClosedOrRunning)
{
    testsupport::LogCapture log;
    const std::filesystem::path path = testsupport::DataFolder() / "members.db3";
    const WrongKeys closed{"bob", "cat", "dee", "dan", "eve", "Fay"};
    StoreOwnMembers(path, {"ann", "bob", "cat", "dee"});
    WriteWrongKeys(path, closed);
    DataLayer::CMailingList list = StartEngineWithList(kList, "Outside");
    AskToLeave(closed);
    EXPECT_TRUE(RunCycle()) << testing::PrintToString(log.Taken());
    EXPECT_THAT(enginetest::StoredEmails(list), testing::UnorderedElementsAre(At("ann"), At("bob")))
        << testing::PrintToString(log.Taken());

    const WrongKeys running{"kim", "lou", "max", "mo", "ned", "Ola"};
    StoreOwnMembers(path, {"kim", "lou", "max"});
    {
        // The engine's threads may be committing to the file right now.
        testsupport::CommitUnderway commit(path);
        WriteWrongKeys(path, running);
    }
    AskToLeave(running);
    EXPECT_TRUE(RunCycle()) << testing::PrintToString(log.Taken());
    EXPECT_THAT(enginetest::StoredEmails(list),
                testing::UnorderedElementsAre(At("ann"), At("bob"), At("kim")))
        << testing::PrintToString(log.Taken());
}

} // namespace
