// Eight threads write and read one file at once through one SqliteDatabase for a few seconds:
// no statement may fail and every committed row must be there exactly once.
#include "sqlite3x/SqliteDatabase.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int ThreadCount = 8;
constexpr auto RunTime = 2s;
// Keeps a thread going past the end time on a slow machine, so that the test cannot pass with
// hardly any work done.
constexpr int MinimumCommitsPerThread = 20;

// Each thread writes to its own result, and the main thread reads them after joining, so no lock
// is needed.
struct WorkerResult {
    int committedRows = 0;
    std::string failure;
};

// The text is derived from the row's key, so a reader can work out what a row must contain without
// storing it.
std::string Payload(int thread, int sequence)
{
    return "thread " + std::to_string(thread) + " row " + std::to_string(sequence) + " äöü";
}

void InsertRow(SqliteDatabase& database, int thread, int sequence)
{
    database.ExecuteWithArgs("INSERT INTO rows (thread, sequence, payload) VALUES (?, ?, ?);",
                             std::to_string(thread), sequence, Payload(thread, sequence));
}

// One round: a transaction with one row, a second row in a nested guard every third round, and
// a rollback instead of a commit every fifth. Returns the rows committed.
int WriteRound(SqliteDatabase& database, int thread, int round, int nextSequence)
{
    SqliteDatabase::ScopedTransaction transaction(database);
    InsertRow(database, thread, nextSequence);
    int rows = 1;
    // The nested guard joins the outer transaction, so its Commit() ends nothing and the second
    // row shares the fate of the first.
    if (round % 3 == 0) {
        SqliteDatabase::ScopedTransaction nested(database);
        InsertRow(database, thread, nextSequence + 1);
        nested.Commit();
        ++rows;
    }
    // Returning without Commit() makes the guard roll back. In round 15 both rows are undone, and
    // because 0 is returned the next round uses the same sequence numbers; a row left behind would
    // then violate the primary key.
    if (round % 5 == 0)
        return 0;
    transaction.Commit();
    return rows;
}

// Reads back what this thread has committed and checks it is all there and nothing more.
void CheckOwnRows(SqliteDatabase& database, int thread, int committed)
{
    int found = database.ExecuteIntWithArgs("SELECT COUNT(*) FROM rows WHERE thread = ?;",
                                            std::to_string(thread));
    if (found != committed)
        throw std::runtime_error("thread " + std::to_string(thread) + " found " +
                                 std::to_string(found) + " rows, committed " +
                                 std::to_string(committed));
    if (committed == 0)
        return;
    // Holds the connection for as long as the command below uses it.
    auto connection = database.GetConnection();
    sqlite3x::sqlite3_command last(*connection,
                                   "SELECT payload FROM rows WHERE thread = ? AND sequence = ?;");
    last.bind(1, std::to_string(thread));
    // Committed sequence numbers run from 0 without gaps, so after 5 committed rows the last one
    // is 4.
    last.bind(2, committed - 1);
    if (last.executestring() != Payload(thread, committed - 1))
        throw std::runtime_error("wrong payload");
}

void Worker(SqliteDatabase& database, int thread, std::chrono::steady_clock::time_point end,
            WorkerResult& result)
{
    // An exception that leaves a thread's function ends the whole program, so the text is kept for
    // the main thread to report.
    try {
        int commits = 0;
        for (int round = 1;
             std::chrono::steady_clock::now() < end || commits < MinimumCommitsPerThread; ++round) {
            int rows = WriteRound(database, thread, round, result.committedRows);
            result.committedRows += rows;
            // Adds 1 for a committed round and 0 for one rolled back. As every fifth round is
            // rolled back, 20 commits take 24 rounds.
            commits += rows > 0;
            CheckOwnRows(database, thread, result.committedRows);
        }
    } catch (const std::exception& error) {
        result.failure = error.what();
    }
}

} // namespace

TEST(SqliteDatabaseStress, EightThreadsWriteAndReadOneFileWithoutErrorOrLoss)
{
    SqliteDatabase database(testsupport::MakeScratchFolder("stress") / "stress.db3");
    // The primary key turns a row written twice into an error instead of a silent duplicate.
    database.Execute("CREATE TABLE rows (thread TEXT, sequence INTEGER, payload TEXT, "
                     "PRIMARY KEY (thread, sequence));");

    // Sized once and never grown, so the references handed to the threads stay valid.
    std::vector<WorkerResult> results(ThreadCount);
    std::vector<std::thread> threads;
    auto end = std::chrono::steady_clock::now() + RunTime;
    for (int thread = 0; thread < ThreadCount; ++thread)
        threads.emplace_back(Worker, std::ref(database), thread, end, std::ref(results[thread]));
    for (auto& thread : threads)
        thread.join();

    int total = 0;
    for (int thread = 0; thread < ThreadCount; ++thread) {
        EXPECT_EQ(results[thread].failure, "") << "thread " << thread;
        total += results[thread].committedRows;
    }
    EXPECT_EQ(database.ExecuteInt("SELECT COUNT(*) FROM rows;"), total);
    // Each commit adds at least one row, so 8 threads with 20 commits give at least 160, which is
    // more than 159.
    EXPECT_GT(total, ThreadCount * MinimumCommitsPerThread - 1);
}
