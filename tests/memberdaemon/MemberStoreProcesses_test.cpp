// members.db3 shared by real processes: two busy writers at once, and a bulk insert, the opening
// that gives rows held ids and their identities, and a writer and its note of its own commits
// killed with SIGKILL at random points.
#include "memberdaemon/SqliteMemberMapper.h"

#include "MemberTestSupport.h"
#include "support/KilledChild.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using MemberDaemon::MemberRecordPointer;
using MemberDaemon::SqliteMemberMapper;
using membertest::MakeMember;
using membertest::NewMembersPath;
using membertest::QueryTexts;

namespace {

// Member `n` of a list: its first name repeats its address, so a row shows whether it is whole.
MemberRecordPointer Member(const std::string& owner, int n)
{
    std::string email = owner + "." + std::to_string(n) + "@example.org";
    return MakeMember(email, owner, "first of " + email);
}

std::vector<MemberRecordPointer> Batch(const std::string& owner, int first, int count)
{
    std::vector<MemberRecordPointer> batch;
    for (int n = first; n < first + count; ++n)
        batch.push_back(Member(owner, n));
    return batch;
}

} // namespace

// One writer used to wait 17 s while the other kept committing. Each writer reports the longest
// time one of its bulk inserts took, waiting included; it is printed, not asserted.
TEST(MemberStoreProcesses, TwoBusyWriterProcessesBothFinishAndLoseNothing)
{
    auto path = NewMembersPath("two-writers");
    { SqliteMemberMapper schema(path, nullptr); }
    constexpr int batches = 150;
    constexpr int batchSize = 20;
    int results[2][2];
    pid_t writers[2];
    for (int writer = 0; writer < 2; ++writer) {
        ASSERT_EQ(pipe(results[writer]), 0);
        writers[writer] = fork();
        ASSERT_GE(writers[writer], 0);
        if (writers[writer] == 0) {
            std::string owner = "writer" + std::to_string(writer);
            long long longest = 0;
            try {
                SqliteMemberMapper mapper(path, nullptr);
                for (int batch = 0; batch < batches; ++batch) {
                    auto records = Batch(owner, batch * batchSize, batchSize);
                    auto started = std::chrono::steady_clock::now();
                    mapper.InsertMany(records, {});
                    longest = std::max<long long>(
                        longest, std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - started)
                                     .count());
                }
            } catch (const std::exception& error) {
                std::cerr << owner << " failed: " << error.what() << "\n";
                _exit(1);
            }
            (void)!write(results[writer][1], &longest, sizeof longest);
            _exit(0);
        }
        close(results[writer][1]);
    }
    for (int writer = 0; writer < 2; ++writer) {
        long long longest = -1;
        EXPECT_EQ(read(results[writer][0], &longest, sizeof longest),
                  static_cast<ssize_t>(sizeof longest));
        close(results[writer][0]);
        int status = 0;
        waitpid(writers[writer], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << writer;
        std::cout << "longest bulk insert of writer process " << writer << ": "
                  << static_cast<double>(longest) / 1000.0 << " ms\n";
    }
    SqliteMemberMapper check(path, nullptr);
    EXPECT_EQ(check.Count("writer0"), batches * batchSize);
    EXPECT_EQ(check.Count("writer1"), batches * batchSize);
}

// Each bulk insert is one transaction: after a kill, the file is whole (integrity check), holds
// whole batches only, and every row reads its own texts.
TEST(MemberStoreProcesses, AKilledBulkInsertLeavesWholeBatchesOnly)
{
    auto path = NewMembersPath("killed-insert");
    { SqliteMemberMapper schema(path, nullptr); }
    constexpr int batchSize = 200;
    std::mt19937 random(3);
    for (unsigned round = 0; round < 12; ++round) {
        std::string outcome = testsupport::RunAndKill(
            [&] {
                SqliteMemberMapper mapper(path, nullptr);
                for (int batch = 0;; ++batch)
                    mapper.InsertMany(Batch("killed", batch * batchSize, batchSize), {});
            },
            std::chrono::microseconds(2000 + random() % 30000));
        ASSERT_EQ(outcome, "") << "round " << round;

        SqliteMemberMapper mapper(path, nullptr);
        EXPECT_EQ(QueryTexts(mapper, "PRAGMA integrity_check;"), std::vector<std::string>{"ok"});
        EXPECT_EQ(mapper.Count("killed") % batchSize, 0) << "round " << round;
        EXPECT_EQ(QueryTexts(mapper, "SELECT COUNT(*) FROM members WHERE first != 'first of ' "
                                     "|| email;"),
                  std::vector<std::string>{"0"});
    }
}

// What the opening rights, in a file that an older version wrote (no trigger) and another program
// changed: rows under ids the program cannot hold get held ones, in one transaction, then rows
// without their identity or with another's get theirs, with the trigger, in a second one. After a
// kill, each of the two is done wholly or not at all, in that order, and the next opening does
// the rest.
TEST(MemberStoreProcesses, AKilledOpeningGivesEveryMissingIdentityOrNone)
{
    auto path = NewMembersPath("killed-fill");
    constexpr int count = 5000;
    constexpr int unheld = 100;
    {
        SqliteMemberMapper mapper(path, nullptr);
        for (int batch = 0; batch < count / 1000; ++batch)
            mapper.InsertMany(Batch("fill", batch * 1000, 1000), {});
    }
    // Plain SQL, as another program (or the checks below) sees the file: the addresses are ASCII,
    // so that the identity of each is lower(email).
    const std::string wrongIdentities =
        "SELECT COUNT(*) FROM members WHERE email_key IS NOT lower(email);";
    const std::string unheldIds = "SELECT COUNT(*) FROM members WHERE id < 0 OR id > 2147483647;";
    const std::string trigger =
        "SELECT COUNT(*) FROM sqlite_master WHERE name = 'members_address_changed';";
    // Opens the file (which rights it) and writes it as the round begins; the count of rows with
    // a wrong identity.
    auto spoil = [&] {
        SqliteMemberMapper mapper(path, nullptr);
        SqliteDatabase& database = mapper.GetDatabase();
        database.Execute("DROP TRIGGER IF EXISTS members_address_changed;");
        database.Execute("UPDATE members SET email_key = CASE id % 3 WHEN 0 THEN NULL WHEN 1 "
                         "THEN '' ELSE 'fill.1@example.org' END;");
        database.Execute("UPDATE members SET id = id + 4294967296 WHERE id IN (SELECT id FROM "
                         "members ORDER BY id LIMIT " +
                         std::to_string(unheld) + ");");
        const int wrong = std::stoi(QueryTexts(mapper, wrongIdentities).front());
        mapper.Close();
        return wrong;
    };
    // The kills fall within half as long again as one opening takes here, most inside it.
    spoil();
    const auto began = std::chrono::steady_clock::now();
    SqliteMemberMapper timed(path, nullptr);
    const auto opening = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - began);
    timed.Close(); // no connection of this process goes into the child
    std::mt19937 random(5);
    for (unsigned round = 0; round < 12; ++round) {
        const int wrongBefore = spoil();
        std::string outcome = testsupport::RunAndKill(
            [&] {
                SqliteMemberMapper opened(path, nullptr);
                for (;;)
                    pause();
            },
            std::chrono::microseconds(random() % (opening.count() * 3 / 2 + 1)));
        ASSERT_EQ(outcome, "") << "round " << round;

        // Not through the store, which would right the file; writable, so that SQLite can roll a
        // killed transaction back first.
        sqlite3* connection = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        auto countOf = [connection](const std::string& sql) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr);
            const int counted =
                sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
            sqlite3_finalize(statement);
            return counted;
        };
        const int wrong = countOf(wrongIdentities);
        const int stillUnheld = countOf(unheldIds);
        const bool watched = countOf(trigger) == 1;
        sqlite3_close(connection);
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_TRUE(stillUnheld == 0 || stillUnheld == unheld) << stillUnheld;
        EXPECT_TRUE(wrong == 0 || wrong == wrongBefore) << wrong << " of " << wrongBefore;
        EXPECT_EQ(watched, wrong == 0);
        if (watched)
            EXPECT_EQ(stillUnheld, 0) << "the identities were given before the ids";
    }
    SqliteMemberMapper mapper(path, nullptr);
    EXPECT_EQ(QueryTexts(mapper, "PRAGMA integrity_check;"), std::vector<std::string>{"ok"});
    EXPECT_EQ(QueryTexts(mapper, wrongIdentities), std::vector<std::string>{"0"});
    EXPECT_EQ(QueryTexts(mapper, unheldIds), std::vector<std::string>{"0"});
    EXPECT_EQ(mapper.Count("fill"), count);
    EXPECT_EQ(mapper.FindIdsByEmail("fill", "FILL.777@Example.org").size(), 1u);
}

// The program's note of its own last commit (members.db3.written) is written after each commit:
// a writer killed at any point leaves a note that is right, older or cut short, never one that
// vouches for another program's change. After each kill another program gives ann bob's identity,
// and the next opening still finds each of them by their own address.
TEST(MemberStoreProcesses, AKilledWritersNoteNeverHidesAnotherProgramsChange)
{
    auto path = NewMembersPath("killed-note");
    std::int32_t ann = 0;
    std::int32_t bob = 0;
    {
        SqliteMemberMapper mapper(path, nullptr);
        for (auto [email, id] : {std::pair{"ann@example.org", &ann}, {"bob@example.org", &bob}}) {
            auto member = MakeMember(email, "note");
            mapper.Insert(*member, false);
            *id = member->GetId();
        }
    }
    std::mt19937 random(7);
    for (unsigned round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string outcome = testsupport::RunAndKill(
            [&] {
                SqliteMemberMapper mapper(path, nullptr);
                auto member = mapper.Load(bob);
                for (int change = 0;; ++change) {
                    member->SetFirstName("Bob " + std::to_string(change));
                    mapper.Update(*member); // a commit, then its note
                }
            },
            std::chrono::microseconds(1000 + random() % 20000));
        ASSERT_EQ(outcome, "");
        sqlite3* outside = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &outside, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(outside,
                               "UPDATE members SET email_key = 'bob@example.org' WHERE email = "
                               "'ann@example.org';",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(outside);

        SqliteMemberMapper opened(path, nullptr);
        EXPECT_EQ(opened.FindIdsByEmail("note", "ann@example.org"), std::vector<std::int32_t>{ann});
        EXPECT_EQ(opened.FindIdsByEmail("note", "bob@example.org"), std::vector<std::int32_t>{bob});
    }
}
