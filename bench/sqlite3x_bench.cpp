// links: pursuivo_sqlite3x SQLite::SQLite3
// A million single-row inserts with bound values inside one transaction: through SqliteDatabase
// (per-thread connection, statement cache, ScopedTransaction) and through the SQLite C API with
// one statement prepared by hand. The stores insert and update rows this way in bulk.
#include "sqlite3x/SqliteDatabase.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

constexpr int RowCount = 1'000'000;
const char* const CreateTable =
    "CREATE TABLE members (id INTEGER PRIMARY KEY, email TEXT, list_id INTEGER);";
const char* const InsertRow = "INSERT INTO members (email, list_id) VALUES (?, ?);";

// A fresh folder for one run's file, removed when the run ends.
class ScratchFile {
public:
    ScratchFile()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pursuivo-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
    }
    ~ScratchFile() { std::filesystem::remove_all(folder_); }
    std::filesystem::path Path() const { return folder_ / "bench.db3"; }

private:
    std::filesystem::path folder_;
};

std::string Email(int row)
{
    return "member" + std::to_string(row) + "@example.com";
}

void Check(sqlite3* database, int result, int expected)
{
    if (result != expected)
        throw std::runtime_error(sqlite3_errmsg(database));
}

void BM_InsertThroughSqliteDatabase(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        ScratchFile file;
        SqliteDatabase database(file.Path());
        database.Execute(CreateTable);
        state.ResumeTiming();

        SqliteDatabase::ScopedTransaction transaction(database);
        for (int row = 0; row < RowCount; ++row)
            database.ExecuteWithArgs(InsertRow, Email(row), row % 100);
        transaction.Commit();
    }
    state.SetItemsProcessed(state.iterations() * RowCount);
}

void BM_InsertThroughSqliteApi(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        ScratchFile file;
        sqlite3* database = nullptr;
        // The same open as the layer's: a connection used by one thread at a time.
        Check(database,
              sqlite3_open_v2(file.Path().c_str(), &database,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                              nullptr),
              SQLITE_OK);
        Check(database, sqlite3_exec(database, CreateTable, nullptr, nullptr, nullptr), SQLITE_OK);
        state.ResumeTiming();

        Check(database, sqlite3_exec(database, "begin immediate;", nullptr, nullptr, nullptr),
              SQLITE_OK);
        sqlite3_stmt* insert = nullptr;
        Check(database, sqlite3_prepare_v2(database, InsertRow, -1, &insert, nullptr), SQLITE_OK);
        for (int row = 0; row < RowCount; ++row) {
            std::string email = Email(row);
            sqlite3_bind_text(insert, 1, email.c_str(), static_cast<int>(email.size()),
                              SQLITE_STATIC);
            sqlite3_bind_int(insert, 2, row % 100);
            Check(database, sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Check(database, sqlite3_exec(database, "commit;", nullptr, nullptr, nullptr), SQLITE_OK);

        state.PauseTiming();
        sqlite3_close(database);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * RowCount);
}

} // namespace

BENCHMARK(BM_InsertThroughSqliteDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertThroughSqliteApi)->Unit(benchmark::kMillisecond)->Iterations(3);
