// members.db3 as another program (a SQLite browser, a script) leaves it: rows with an empty
// identity, with another address's identity, with an address changed without its identity,
// without an address, and under ids this program cannot hold. The outside writes go through
// SQLite's plain C API, which knows nothing of the program's SQL function, and the store opens
// the file afterwards as the program does at its start.
#include "memberdaemon/SqliteMemberMapper.h"

#include "sqlite3x/OwnWrites.h"
#include "sqlite3x/Sqlite3ReadTransaction.h"

#include "MemberTestSupport.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<std::int32_t>;
using Texts = std::vector<std::string>;
using MemberDaemon::SqliteMemberMapper;
using membertest::CommitWatch;
using membertest::MakeMember;
using membertest::NewMembersPath;
using membertest::QueryTexts;

// Runs the SQL as another program would, with the store's connections closed.
void WriteOutside(SqliteMemberMapper& mapper, const std::string& sql)
{
    mapper.Close();
    testsupport::CreateDatabaseFromScript(sql, mapper.GetDatabasePath());
}

std::int32_t Store(SqliteMemberMapper& mapper, const std::string& email,
                   const std::string& owner = "l")
{
    auto record = MakeMember(email, owner);
    mapper.Insert(*record, false);
    return record->GetId();
}

// The stored address of the member, "(no member)" when there is none.
std::string EmailOf(SqliteMemberMapper& mapper, std::int32_t id)
{
    const std::unique_ptr<MemberDaemon::MemberRecord> member = mapper.Load(id);
    return member ? member->GetEmail() : "(no member)";
}

// A list of this version into which another program wrote: frank and gina with the empty
// identity, gus with bob's, hal with that of anna's mailbox (which the list holds in two
// spellings), ivy's address changed to ivan's and kim's to other letter case. Once the file is
// opened again, every address answers with the rows of its own mailbox, and each row answers its
// own address.
TEST(OutsideWrittenMembers, EachRowIsTheMailboxOfItsOwnAddress)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    const std::int32_t bob = Store(mapper, "bob@example.org");
    const std::int32_t ivy = Store(mapper, "ivy@example.org");
    const std::int32_t kim = Store(mapper, "kim@example.org");
    const std::int32_t anna = Store(mapper, "Anna@BÜCHER.example");
    const std::int32_t annaAscii = Store(mapper, "anna@xn--bcher-kva.example");
    WriteOutside(mapper,
                 "INSERT INTO members (id, email, owner_id, email_key) VALUES "
                 "(20, 'frank@example.org', 'l', ''), (21, 'gina@example.org', 'l', ''), "
                 "(22, 'gus@example.org', 'l', 'bob@example.org'), "
                 "(23, 'hal@example.org', 'l', 'anna@xn--bcher-kva.example');"
                 "UPDATE members SET email = 'ivan@example.org' WHERE email = 'ivy@example.org';"
                 "UPDATE members SET email = 'KIM@Example.org' WHERE email = 'kim@example.org';");
    SqliteMemberMapper opened(mapper.GetDatabasePath(), nullptr);

    const struct {
        std::string address;
        Ids ids;
    } cases[] = {
        {"frank@example.org", {20}},
        {"Gina@example.org", {21}},
        {"bob@example.org", {bob}},
        {"hal@example.org", {23}},
        {"ivan@example.org", {ivy}},
        {"ivy@example.org", {}},
        {"kim@example.org", {kim}},
        {"anna@bücher.example", {anna, annaAscii}},
        {"", {}},
    };
    std::vector<std::string> addresses;
    for (const auto& test : cases) {
        EXPECT_EQ(opened.FindIdsByEmail("l", test.address), test.ids) << test.address;
        addresses.push_back(test.address);
    }
    const std::vector<Ids> batch = opened.FindIdsByEmails("l", addresses);
    for (std::size_t index = 0; index < addresses.size(); ++index)
        EXPECT_EQ(batch[index], cases[index].ids) << addresses[index];

    const MemberDaemon::RepeatedMailboxes repeated = opened.FindRepeatedMailboxes("l");
    EXPECT_THAT(repeated.MailboxOf(anna), testing::ElementsAre(anna, annaAscii));
    for (std::int32_t alone : {bob, 20, 21, 22, 23})
        EXPECT_TRUE(repeated.MailboxOf(alone).empty()) << alone;
    EXPECT_EQ(opened.FindStoredSpellings({"BOB@example.org", "anna@xn--bcher-kva.example"}),
              (Texts{"Anna@BÜCHER.example", "anna@xn--bcher-kva.example", "bob@example.org"}));

    // Storing bob again replaces his row alone.
    auto incoming = MakeMember("Bob@example.org", "l", "Bob");
    opened.InsertOrUpdate(*incoming, false);
    EXPECT_EQ(incoming->GetId(), bob);
    EXPECT_EQ(EmailOf(opened, 22), "gus@example.org");
}

// Every way another program can store a row under a key that is not its address's identity,
// with the program closed and while it runs (its store open, its connections idle): a key copied
// from another row, an address changed together with its key, a row inserted with a borrowed key
// and one whose key is its address in capitals. Each row is then found by its own address, and by
// no other, without a new opening; the program's own writes meanwhile do not hide the change.
TEST(OutsideWrittenMembers, EveryRowIsFoundByItsOwnAddressAfterAnyWrongKey)
{
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "while the program runs" : "with the program closed");
        const std::filesystem::path path = NewMembersPath();
        std::int32_t bob = 0;
        std::int32_t cat = 0;
        std::int32_t dee = 0;
        auto program = std::make_unique<SqliteMemberMapper>(path, nullptr);
        bob = Store(*program, "bob@example.org");
        cat = Store(*program, "cat@example.org");
        dee = Store(*program, "dee@example.org");
        if (!running)
            program.reset(); // the last mapper on the file: the program is closed
        testsupport::CreateDatabaseFromScript(
            "UPDATE members SET email_key = (SELECT email_key FROM members WHERE id = " +
                std::to_string(bob) + ") WHERE id = " + std::to_string(cat) +
                ";UPDATE members SET email = 'dan@example.org', email_key = 'dean@example.org' "
                "WHERE id = " +
                std::to_string(dee) +
                ";INSERT INTO members (id, email, owner_id, email_key) VALUES (30, "
                "'eve@example.org', 'l', 'bob@example.org'), (31, 'Fay@Example.org', 'l', "
                "'Fay@Example.org');",
            path);
        if (!running)
            program = std::make_unique<SqliteMemberMapper>(path, nullptr);
        const std::int32_t gil = Store(*program, "gil@example.org");

        const struct {
            std::string address;
            Ids ids;
        } cases[] = {
            {"bob@example.org", {bob}}, {"Cat@example.org", {cat}}, {"dan@example.org", {dee}},
            {"dee@example.org", {}},    {"eve@example.org", {30}},  {"fay@example.org", {31}},
            {"gil@example.org", {gil}},
        };
        std::vector<std::string> addresses;
        for (const auto& test : cases) {
            EXPECT_EQ(program->FindIdsByEmail("l", test.address), test.ids) << test.address;
            addresses.push_back(test.address);
        }
        const std::vector<Ids> batch = program->FindIdsByEmails("l", addresses);
        for (std::size_t index = 0; index < addresses.size(); ++index)
            EXPECT_EQ(batch[index], cases[index].ids) << addresses[index];
        EXPECT_EQ(program->FindStoredSpellings({"EVE@example.org", "bob@example.org"}),
                  (Texts{"bob@example.org", "eve@example.org"}));
    }
}

// Another program may put the file in WAL mode, where the file's change counter no longer follows
// its commits: the next opening checks every row and gives the file its own mode back, so that
// changes by others are told again.
TEST(OutsideWrittenMembers, AFileInWalModeIsCheckedAndGivenItsModeBack)
{
    const std::filesystem::path path = NewMembersPath();
    {
        SqliteMemberMapper program(path, nullptr);
        Store(program, "bob@example.org");
    }
    testsupport::CreateDatabaseFromScript(
        "PRAGMA journal_mode=WAL;INSERT INTO members (id, email, owner_id, email_key) VALUES (30, "
        "'eve@example.org', 'l', 'bob@example.org');",
        path);
    SqliteMemberMapper program(path, nullptr);
    EXPECT_EQ(QueryTexts(program, "PRAGMA journal_mode;"), Texts{"delete"});
    EXPECT_EQ(program.FindIdsByEmail("l", "eve@example.org"), Ids{30});
    testsupport::CreateDatabaseFromScript("INSERT INTO members (id, email, owner_id, email_key) "
                                          "VALUES (31, 'fay@example.org', 'l', 'bob@example.org');",
                                          path);
    EXPECT_EQ(program.FindIdsByEmail("l", "fay@example.org"), Ids{31});
}

// The program's own writes of every kind leave the file known, in this run and the next: an
// ordinary opening does not check every row.
TEST(OutsideWrittenMembers, TheProgramsOwnWritesKeepTheFileKnown)
{
    const std::filesystem::path path = NewMembersPath();
    {
        SqliteMemberMapper program(path, nullptr);
        const std::int32_t ann = Store(program, "ann@example.org");
        Store(program, "bob@example.org");
        auto changed = MakeMember("anna@example.org", "l");
        changed->SetId(ann);
        program.Update(*changed);
        program.AddCustomField("Zone");
        program.Delete(ann);
        EXPECT_TRUE(program.GetDatabase().GetOwnWrites()->IsKnown(
            program.GetDatabase().GetConnection()->filestate().value()));
    }
    SqliteMemberMapper opened(path, nullptr);
    auto connection = opened.GetDatabase().GetConnection();
    connection->executeint("SELECT COUNT(*) FROM members;");
    EXPECT_TRUE(
        opened.GetDatabase().GetOwnWrites()->IsKnown(connection->filestate().value()));
}

// The program's own change of an address to another spelling of the same mailbox (the trigger
// forgets its identity, the store sets it again) or to another mailbox is found at once; the
// trigger is kept through the removal of a custom field, which makes the table anew.
TEST(OutsideWrittenMembers, OwnChangesOfAnAddressAreFoundAtOnce)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    mapper.AddCustomField("Zone");
    const struct {
        std::string before;
        std::string after;
    } cases[] = {
        {"anna@bücher.example", "anna@xn--bcher-kva.example"},
        {"bob@xn--bcher-kva.example", "Bob@BÜCHER.example"},
        {"cy@example.org", "CY@EXAMPLE.ORG"},
        {"dee@example.org", "dora@example.org"},
    };
    for (const auto& test : cases) {
        auto record = MakeMember(test.before, "l");
        mapper.Insert(*record, false);
        record->SetEmail(test.after);
        mapper.Update(*record);
        EXPECT_EQ(mapper.FindIdsByEmail("l", test.after), Ids{record->GetId()}) << test.after;
    }
    EXPECT_TRUE(mapper.FindIdsByEmail("l", "dee@example.org").empty());

    // Without the trigger the next opening would read every row to check its identity.
    mapper.RemoveCustomField("Zone");
    EXPECT_EQ(QueryTexts(mapper, "SELECT name FROM sqlite_master WHERE type = 'trigger';"),
              Texts{"members_address_changed"});
    WriteOutside(mapper, "UPDATE members SET email = 'eve@example.org' WHERE email = "
                         "'dora@example.org';");
    SqliteMemberMapper opened(mapper.GetDatabasePath(), nullptr);
    EXPECT_EQ(opened.FindIdsByEmail("l", "eve@example.org").size(), 1u);
    EXPECT_TRUE(opened.FindIdsByEmail("l", "dora@example.org").empty());
}

// A file that an older version of the program wrote has no trigger, so addresses changed outside
// before could not be seen: the first opening checks every identity once, in the transaction that
// adds the trigger, and says how many rows it gave theirs; the next opening writes nothing.
TEST(OutsideWrittenMembers, AFileWithoutTheTriggerHasEveryIdentityCheckedOnce)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    const std::int32_t bob = Store(mapper, "bob@example.org");
    const std::int32_t ivy = Store(mapper, "ivy@example.org");
    Store(mapper, "kept@example.org");
    WriteOutside(mapper, "DROP TRIGGER IF EXISTS members_address_changed;"
                         "UPDATE members SET email = 'ivan@example.org' WHERE id = " +
                             std::to_string(ivy) +
                             ";INSERT INTO members (id, email, owner_id, email_key) VALUES (22, "
                             "'gus@example.org', 'l', 'bob@example.org'), (23, 'hal@example.org', "
                             "'l', '');");
    testsupport::LogCapture log;
    {
        SqliteMemberMapper opened(mapper.GetDatabasePath(), nullptr);
        EXPECT_EQ(opened.FindIdsByEmail("l", "ivan@example.org"), Ids{ivy});
        EXPECT_EQ(opened.FindIdsByEmail("l", "gus@example.org"), Ids{22});
        EXPECT_EQ(opened.FindIdsByEmail("l", "bob@example.org"), Ids{bob});
        EXPECT_EQ(opened.FindIdsByEmail("l", "hal@example.org"), Ids{23});
        opened.Close();
    }
    EXPECT_EQ(log.Containing("3 member(s) in " + mapper.GetDatabasePath().string() +
                             " were stored without the identity of their address")
                  .size(),
              1u)
        << testing::PrintToString(log.Taken());

    CommitWatch watch(mapper.GetDatabasePath());
    SqliteMemberMapper again(mapper.GetDatabasePath(), nullptr);
    again.Close();
    EXPECT_FALSE(watch.SawCommit());
    EXPECT_EQ(log.Taken().size(), 1u);
}

// A row without an address is found by no address and left as it is: one line says so, and the
// openings after it neither write the file nor say it again.
TEST(OutsideWrittenMembers, ARowWithoutAnAddressIsLeftAloneWithOneLine)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    Store(mapper, "ann@example.org");
    Store(mapper, "");
    WriteOutside(mapper, "INSERT INTO members (id, email, owner_id, first) VALUES "
                         "(7, NULL, 'l', 'Nobody');");
    testsupport::LogCapture log;
    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE(opening);
        CommitWatch watch(mapper.GetDatabasePath());
        SqliteMemberMapper opened(mapper.GetDatabasePath(), nullptr);
        ASSERT_TRUE(opened.Load(7));
        EXPECT_EQ(opened.Load(7)->GetFirstName(), "Nobody");
        EXPECT_EQ(opened.FindIdsByEmail("l", ""), Ids{2});
        opened.Close();
        EXPECT_EQ(watch.SawCommit(), opening == 0);
    }
    EXPECT_THAT(log.Taken(),
                testing::ElementsAre(testing::HasSubstr(
                    "1 member(s) in " + mapper.GetDatabasePath().string() +
                    " are stored without an address: they are left as they are, and no address "
                    "finds them.")));
}

// Rows stored under ids this program cannot hold (it holds 0 to 2,147,483,647) get the next free
// ids after the greatest held one, in the order of their stored ids, each with a line; every other
// row keeps its id, and new members go on from there.
TEST(OutsideWrittenMembers, RowsUnderIdsTheProgramCannotHoldGetFreeIds)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    const std::int32_t ann = Store(mapper, "ann@example.org");
    const std::int32_t bob = Store(mapper, "bob@example.org");
    WriteOutside(mapper, "INSERT INTO members (id, email, owner_id, email_key) VALUES "
                         "(-1, 'cy@example.org', 'l', 'cy@example.org'), "
                         "(2147483649, 'dee@example.org', 'l', 'dee@example.org'), "
                         "(4294967297, 'eve@example.org', 'l', 'eve@example.org'), "
                         "(9223372036854775807, 'fay@example.org', 'l', 'fay@example.org'), "
                         "(0, 'zed@example.org', 'l', 'zed@example.org');");
    testsupport::LogCapture log;
    SqliteMemberMapper opened(mapper.GetDatabasePath(), nullptr);
    const struct {
        std::string email;
        std::int32_t id;
        std::string storedId;
    } cases[] = {
        {"zed@example.org", 0, ""},
        {"ann@example.org", ann, ""},
        {"bob@example.org", bob, ""},
        {"cy@example.org", 3, "-1"},
        {"dee@example.org", 4, "2147483649"},
        {"eve@example.org", 5, "4294967297"},
        {"fay@example.org", 6, "9223372036854775807"},
    };
    Ids ids;
    for (const auto& test : cases) {
        ids.push_back(test.id);
        EXPECT_EQ(EmailOf(opened, test.id), test.email);
        EXPECT_EQ(opened.FindIdsByEmail("l", test.email), Ids{test.id}) << test.email;
        if (!test.storedId.empty())
            EXPECT_EQ(log.Containing("The member " + test.email + " in " +
                                     mapper.GetDatabasePath().string() +
                                     " was stored under the id " + test.storedId +
                                     ", which this program cannot hold (it holds 0 to "
                                     "2147483647), and was given the id " +
                                     std::to_string(test.id) + ".")
                          .size(),
                      1u)
                << test.email;
    }
    EXPECT_EQ(opened.GetIds("l"), ids);
    EXPECT_EQ(log.Taken().size(), 4u);
    EXPECT_EQ(opened.Search("l", "example", {}), ids);
    EXPECT_EQ(Store(opened, "new@example.org"), 7);
}

// Where the id sequence is still held, the given ids come after it: a deleted member's id does
// not come back.
TEST(OutsideWrittenMembers, AGivenIdComesAfterTheIdsOfDeletedMembers)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    Store(mapper, "ann@example.org");
    mapper.Delete(Store(mapper, "gone@example.org"));
    WriteOutside(mapper, "INSERT INTO members (id, email, owner_id, email_key) VALUES "
                         "(-5, 'cy@example.org', 'l', 'cy@example.org');");
    SqliteMemberMapper opened(mapper.GetDatabasePath(), nullptr);
    EXPECT_EQ(opened.FindIdsByEmail("l", "cy@example.org"), Ids{3});
    EXPECT_EQ(Store(opened, "new@example.org"), 4);
}

// A file in which the program stored ann (id 1), open in the program while another program stores
// cy under the id -2.
std::unique_ptr<SqliteMemberMapper> OpenWhileAnUnheldRowIsStored()
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    Store(mapper, "ann@example.org");
    auto open = std::make_unique<SqliteMemberMapper>(mapper.GetDatabasePath(), nullptr);
    testsupport::CreateDatabaseFromScript(
        "INSERT INTO members (id, email, owner_id, email_key) VALUES (-2, 'cy@example.org', "
        "'l', 'cy@example.org');",
        mapper.GetDatabasePath());
    return open;
}

// A row that another program stores under such an id while the file is open is given a held id by
// the first read that meets it, whichever read that is (the next mail cycle's enumeration of the
// list, a search, a lookup by address), and that read returns it with every other row; before,
// every such read failed until the list's next opening. Inside a read transaction, which must not
// write, the read fails with a line that says why, and a search passes the row over: it is never
// taken for another member (before, -2 was read as the match of member 1).
TEST(OutsideWrittenMembers, ARowUnderAnUnheldIdStoredMeanwhileGetsAHeldIdAtTheFirstRead)
{
    using Read = std::function<Ids(SqliteMemberMapper&)>;
    const std::pair<const char*, Read> reads[] = {
        {"ids", [](SqliteMemberMapper& m) { return m.GetIds("l"); }},
        {"ids after", [](SqliteMemberMapper& m) { return m.GetIdsAfter("l", 0, 10); }},
        {"ids skipping",
         [](SqliteMemberMapper& m) { return m.GetIdsSkipping("l", 0, false, 0, 10); }},
        {"last id", [](SqliteMemberMapper& m) { return Ids{m.CountWithLastId("l").lastId}; }},
        {"filtered",
         [](SqliteMemberMapper& m) {
             return m.EnumIdsFiltered("l", [](MemberDaemon::MemberReader&) { return true; });
         }},
        {"search", [](SqliteMemberMapper& m) { return m.Search("l", "@example.org", {}); }},
        {"by address",
         [](SqliteMemberMapper& m) { return m.FindIdsByEmail("l", "cy@example.org"); }},
    };
    const std::map<std::string, Ids> expected = {{"last id", Ids{2}}, {"by address", Ids{2}}};
    for (const auto& [name, read] : reads) {
        SCOPED_TRACE(name);
        const std::unique_ptr<SqliteMemberMapper> open = OpenWhileAnUnheldRowIsStored();
        testsupport::LogCapture log;
        const auto wanted = expected.find(name);
        EXPECT_EQ(read(*open), wanted == expected.end() ? (Ids{1, 2}) : wanted->second);
        EXPECT_EQ(EmailOf(*open, 2), "cy@example.org");
        EXPECT_EQ(log.Containing("was stored under the id -2").size(), 1u);
    }
}

TEST(OutsideWrittenMembers, ARowUnderAnUnheldIdIsTakenForNoOtherInsideAReadTransaction)
{
    const std::unique_ptr<SqliteMemberMapper> opened = OpenWhileAnUnheldRowIsStored();
    SqliteMemberMapper& open = *opened;
    {
        const auto connection = open.GetDatabase().GetConnection();
        sqlite3x::sqlite3_read_transaction reading(*connection);
        EXPECT_TRUE(open.Search("l", "nothing like it", {}).empty());
        EXPECT_EQ(open.Search("l", "cy@", {}), Ids{});
        try {
            open.GetIds("l");
            ADD_FAILURE() << "the id -2 was read";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), testing::HasSubstr("stored under the id -2, which this "
                                                         "program cannot hold"));
        }
    }
    EXPECT_EQ(open.GetIds("l"), (Ids{1, 2}));
}

// A hand-made file holds a member under the greatest id the program holds, beside rows under ids
// it cannot hold (below 0, past 2^31 - 1, the greatest 64-bit id, after which SQLite gives no new
// id at all): each of those takes a free id below it, every row reads, and new members take the
// free ids after those, alone, in a batch or as copies of a list, while the sequence stays in
// range.
TEST(OutsideWrittenMembers, TheGreatestHeldIdLeavesTheFreeIdsBelowItToOtherRows)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    Store(mapper, "ann@example.org");
    WriteOutside(mapper, "INSERT INTO members (id, email, owner_id, email_key) VALUES "
                         "(2147483647, 'last@example.org', 'l', 'last@example.org'), "
                         "(-1, 'cy@example.org', 'l', 'cy@example.org'), "
                         "(4294967297, 'dee@example.org', 'l', 'dee@example.org'), "
                         "(9223372036854775807, 'fay@example.org', 'l', 'fay@example.org');");
    testsupport::LogCapture log;
    SqliteMemberMapper opened(mapper.GetDatabasePath(), nullptr);
    EXPECT_EQ(opened.GetIds("l"), (Ids{1, 2, 3, 4, 2147483647}));
    EXPECT_EQ(QueryTexts(opened, "SELECT email FROM members ORDER BY id;"),
              (Texts{"ann@example.org", "cy@example.org", "dee@example.org", "fay@example.org",
                     "last@example.org"}));
    EXPECT_EQ(log.Containing("which this program cannot hold (it holds 0 to 2147483647), and was "
                             "given the id ")
                  .size(),
              3u);

    EXPECT_EQ(Store(opened, "new@example.org"), 5);
    auto other = MakeMember("other@example.org", "l");
    auto more = MakeMember("more@example.org", "l");
    opened.InsertMany({other, more}, {});
    EXPECT_EQ(other->GetId(), 6);
    EXPECT_EQ(more->GetId(), 7);
    opened.CopyMembers("l", "copy", {});
    EXPECT_EQ(opened.GetIds("copy"), (Ids{8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(QueryTexts(opened, "SELECT seq FROM sqlite_sequence WHERE name = 'members';"),
              Texts{"2147483647"});
}

} // namespace
