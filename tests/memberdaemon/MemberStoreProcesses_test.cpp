// members.db3 shared by real processes: two busy writers at once, and a bulk insert and the
// opening that gives rows their missing identities killed with SIGKILL at random points.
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

// Rows written without the identity of their address get it, all in one transaction, when the
// file is opened: after a kill, every one of them has it or none, and the next opening gives it.
TEST(MemberStoreProcesses, AKilledOpeningGivesEveryMissingIdentityOrNone)
{
    auto path = NewMembersPath("killed-fill");
    constexpr int count = 5000; // an opening gives them their identities in 0.1 to 0.5 s
    {
        SqliteMemberMapper mapper(path, nullptr);
        for (int batch = 0; batch < count / 1000; ++batch)
            mapper.InsertMany(Batch("fill", batch * 1000, 1000), {});
    }
    const std::string withoutIdentity = "SELECT COUNT(*) FROM members WHERE email_key IS NULL;";
    std::mt19937 random(5);
    for (unsigned round = 0; round < 12; ++round) {
        {
            SqliteMemberMapper mapper(path, nullptr);
            mapper.GetDatabase().Execute("UPDATE members SET email_key = NULL;");
            mapper.Close();
        }
        std::string outcome = testsupport::RunAndKill(
            [&] {
                SqliteMemberMapper opened(path, nullptr);
                for (;;)
                    pause();
            },
            std::chrono::microseconds(random() % 600000));
        ASSERT_EQ(outcome, "") << "round " << round;

        // Not through the store, which would give the identities; writable, so that SQLite can
        // roll a killed transaction back first.
        sqlite3* connection = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(connection, withoutIdentity.c_str(), -1, &statement, nullptr);
        const int missing =
            sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
        sqlite3_finalize(statement);
        sqlite3_close(connection);
        EXPECT_TRUE(missing == 0 || missing == count) << "round " << round << ": " << missing;
    }
    SqliteMemberMapper mapper(path, nullptr);
    EXPECT_EQ(QueryTexts(mapper, "PRAGMA integrity_check;"), std::vector<std::string>{"ok"});
    EXPECT_EQ(QueryTexts(mapper, withoutIdentity), std::vector<std::string>{"0"});
    EXPECT_EQ(mapper.FindIdsByEmail("fill", "FILL.777@Example.org").size(), 1u);
}
