// links: pursuivo_memberdaemon SQLite::SQLite3
// The members table at real sizes: a million generated members (eight columns and two custom
// fields each) inserted in one transaction through the store, against the same members written
// by a plain C API loop with one prepared INSERT of the same columns and against the sqlite3
// shell's ".import" of the same rows into the same schema; updates of other columns and of the
// addresses; then the count, a filtered id query, a text search, lookups by address, the opening
// of the file (also as an older version left it, without its trigger on addresses, and after
// another program changed a row) and the read of the list's repeated mailboxes over them. The
// store streams: records are made in batches of 1,000 and dropped, so its peak memory must not
// grow with the number of members (counter rss_growth_MB).
//
// Run on a RelWithDebInfo build without sanitizers: build/bench/members_bench
#include "BenchProcess.h"
#include "BenchImportFiles.h"
#include "memberdaemon/MemberRecordCollection.h"
#include "memberdaemon/MemberRow.h"
#include "memberdaemon/SqliteMemberMapper.h"
#include "memberdaemon/UnitOfWork.h"

#include "utility/address/AddressIdentity.h"
#include "utility/time/TimeFormat.h"

#include <benchmark/benchmark.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <sqlite3.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace pt = boost::posix_time;
using MemberDaemon::MemberRecord;
using MemberDaemon::MemberRecordPointer;
using MemberDaemon::SqliteMemberMapper;

constexpr int kMemberCount = 1'000'000;
constexpr int kBatchSize = 1'000;
const std::string kOwner = "{5E1A9C44-0B7D-4F0E-9D51-BENCHMARKLIST}";
const char* const kCities[] = {"Berlin", "Hamburg", "München", "Köln", "Wien", "Zürich", "Graz"};

using benchprocess::ScratchFolder;

long PeakRssKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Member `index`: eight columns set (e-mail, three names, notes, active flag, subscription time,
// current follow-up) and two custom fields.
MemberRecordPointer GenerateMember(int index)
{
    static const pt::ptime start = pt::time_from_string("2010-01-01 00:00:00");
    auto record = std::make_shared<MemberRecord>();
    std::string number = std::to_string(index);
    record->SetOwnerId(kOwner);
    record->SetEmail("member" + number + (index % 4 == 0 ? "@example.org" : "@example.com"));
    record->SetFirstName("First" + number);
    record->SetMiddleName(index % 3 == 0 ? "M." : "");
    record->SetLastName("Last" + number);
    record->SetNotes("Joined through the web form, batch " + std::to_string(index / kBatchSize));
    record->SetActive(index % 10 != 0);
    record->SetSubscribedAt(start + pt::minutes(index));
    record->SetCurrentFollowUpId("{FUP-" + std::to_string(index % 5) + "}");
    record->SetCustomField("Phone", "+49 30 " + number);
    record->SetCustomField("City", kCities[index % 7]);
    return record;
}

void AddCustomFields(SqliteMemberMapper& mapper)
{
    mapper.AddCustomField("Phone");
    mapper.AddCustomField("City");
}

// All members through the store, in batches, inside one transaction.
void InsertThroughStore(SqliteMemberMapper& mapper, int count)
{
    SqliteDatabase::ScopedTransaction transaction(mapper.GetDatabase());
    std::vector<MemberRecordPointer> batch;
    batch.reserve(kBatchSize);
    for (int index = 0; index < count; ++index) {
        batch.push_back(GenerateMember(index));
        if (batch.size() == kBatchSize || index + 1 == count) {
            mapper.InsertMany(batch, {});
            batch.clear();
        }
    }
    transaction.Commit();
}

void BM_InsertThroughStore(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    long peakBefore = PeakRssKilobytes();
    for (auto _ : state) {
        state.PauseTiming();
        ScratchFolder folder;
        {
            SqliteMemberMapper mapper(folder / "members.db3", nullptr);
            AddCustomFields(mapper);
            state.ResumeTiming();
            InsertThroughStore(mapper, count);
            state.PauseTiming();
            if (mapper.Count(kOwner) != count)
                state.SkipWithError("members were lost");
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["peak_rss_MB"] = static_cast<double>(PeakRssKilobytes()) / 1024.0;
    state.counters["rss_growth_MB"] = static_cast<double>(PeakRssKilobytes() - peakBefore) / 1024.0;
}

// Members stored one at a time, each its own commit, as a subscription by mail or a new row on the
// Subscribers page stores them: what every commit of the program costs around SQLite's own work.
void BM_InsertOneAtATime(benchmark::State& state)
{
    constexpr int kCount = 2'000;
    ScratchFolder folder;
    SqliteMemberMapper mapper(folder / "members.db3", nullptr);
    AddCustomFields(mapper);
    int index = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            mapper.Insert(*GenerateMember(index++), false);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// The C API loop a programmer would write for the same rows: one prepared INSERT of the columns
// of the table in table order, each member's values bound straight from the record.
void InsertThroughCApi(const std::filesystem::path& path, const std::vector<std::string>& columns,
                       int count)
{
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the database");
    std::string names;
    std::string parameters;
    for (const std::string& column : columns) {
        names += (names.empty() ? "`" : ", `") + column + "`";
        parameters += parameters.empty() ? "?" : ", ?";
    }
    std::string sql = "INSERT INTO members (" + names + ") VALUES (" + parameters + ");";
    sqlite3_stmt* insert = nullptr;
    sqlite3_exec(database, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
    if (sqlite3_prepare_v2(database, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(database));
    for (int index = 0; index < count; ++index) {
        MemberRecordPointer member = GenerateMember(index);
        const std::string values[] = {
            member->GetEmail(),
            member->GetFirstName(),
            member->GetMiddleName(),
            member->GetLastName(),
            member->GetNotes(),
            member->IsActive() ? "1" : "0",
            member->GetCurrentFollowUpId(),
            FormatTimeIso(member->GetLastReplyAt()),
            member->GetOptInHeaders(),
            FormatTimeIso(member->GetSubscribedAt()),
            FormatTimeIso(member->GetCurrentFollowUpAt()),
            std::to_string(member->GetCurrentFollowUpStatus()),
            member->IsFollowUpStopped() ? "1" : "0",
            member->GetLastSentFollowUpId(),
            FormatTimeIso(member->GetLastSentFollowUpAt()),
            member->GetOwnerId(),
            AddressIdentity(member->GetEmail()),
            member->GetCustomField("Phone"),
            member->GetCustomField("City"),
        };
        for (int column = 0; column < static_cast<int>(std::size(values)); ++column)
            sqlite3_bind_text(insert, column + 1, values[column].data(),
                              static_cast<int>(values[column].size()), SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(database));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(database, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(database);
}

void BM_InsertThroughCApi(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ScratchFolder folder;
        std::vector<std::string> columns;
        {
            SqliteMemberMapper schema(folder / "members.db3", nullptr);
            AddCustomFields(schema);
            columns = schema.GetColumnNames(false);
            schema.Close();
        }
        if (columns.size() != 19)
            state.SkipWithError("the table has other columns than the loop binds");
        state.ResumeTiming();
        InsertThroughCApi(folder / "members.db3", columns, count);
        state.PauseTiming();
        SqliteMemberMapper check(folder / "members.db3", nullptr);
        if (check.Count(kOwner) != count)
            state.SkipWithError("the loop did not insert every row");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// `count` stored members, each changed by `change`, then written back by one UpdateMany (timed);
// `stored` says whether the file then holds what was written.
void TimeUpdateMany(benchmark::State& state, const std::function<void(MemberRecord&)>& change,
                    const std::function<bool(SqliteMemberMapper&)>& stored)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ScratchFolder folder;
        {
            SqliteMemberMapper mapper(folder / "members.db3", nullptr);
            AddCustomFields(mapper);
            InsertThroughStore(mapper, count);
            std::vector<MemberRecordPointer> changed;
            for (std::int32_t id : mapper.GetIds(kOwner)) {
                changed.emplace_back(mapper.Load(id));
                change(*changed.back());
            }
            state.ResumeTiming();
            mapper.UpdateMany(changed, {});
            state.PauseTiming();
            if (!stored(mapper))
                state.SkipWithError("the changes were not stored");
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// A change of one field of each member: the cost per row against BM_InsertThroughStore of the same
// count.
void BM_UpdateManyThroughStore(benchmark::State& state)
{
    TimeUpdateMany(
        state, [](MemberRecord& member) { member.SetNotes("Changed by the benchmark"); },
        [](SqliteMemberMapper& mapper) {
            return mapper.Load(1)->GetNotes() == "Changed by the benchmark";
        });
}

// Each member given another address, as edits and an import's replacements do: the file's
// trigger on addresses is asked on every row.
void BM_UpdateAddressesThroughStore(benchmark::State& state)
{
    TimeUpdateMany(
        state, [](MemberRecord& member) { member.SetEmail("moved." + member.GetEmail()); },
        [](SqliteMemberMapper& mapper) {
            return mapper.FindIdsByEmail(kOwner, "moved.member7@example.com").size() == 1;
        });
}

// An import of `count` new members through a unit of work, as the import pages make it: every
// member registered and let go, then one commit. It runs in a child process of its own, whose
// peak memory is the counter peak_rss_MB.
void BM_UnitOfWorkImport(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    double peakMegabytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScratchFolder folder;
        {
            SqliteMemberMapper schema(folder / "members.db3", nullptr);
            AddCustomFields(schema);
        }
        state.ResumeTiming();
        pid_t child = fork();
        if (child == 0) {
            SqliteMemberMapper mapper(folder / "members.db3", nullptr);
            MemberDaemon::MemberRecordCollection list(kOwner, mapper);
            MemberDaemon::UnitOfWork unit(list);
            for (int index = 0; index < count; ++index)
                unit.RegisterNew(GenerateMember(index));
            unit.CommitSilently();
            _exit(mapper.Count(kOwner) == count ? 0 : 1);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        state.PauseTiming();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the import failed");
        peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["peak_rss_MB"] = peakMegabytes;
}

// The same members as the store writes them, as CSV rows in table order with explicit ids.
void WriteCsv(const std::filesystem::path& path, SqliteMemberMapper& schema, int count)
{
    std::vector<std::string> columns = schema.GetColumnNames(false);
    std::ofstream csv(path, std::ios::binary);
    for (int index = 0; index < count; ++index) {
        MemberDaemon::ColumnValues values = MemberDaemon::MakeColumnValues(*GenerateMember(index));
        std::string row = std::to_string(index + 1);
        for (const std::string& column : columns)
            row += "," + benchimport::CsvField(values[column]);
        csv << row << '\n';
    }
}

void RunSqliteShell(const std::filesystem::path& database, const std::string& command)
{
    std::string databaseText = database.string();
    std::vector<char*> arguments{const_cast<char*>("sqlite3"), databaseText.data(),
                                 const_cast<char*>(command.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "sqlite3", nullptr, nullptr, arguments.data(), environ) != 0)
        throw std::runtime_error("cannot start the sqlite3 shell (package sqlite3)");
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the sqlite3 shell failed: " + command);
}

void BM_ImportThroughSqliteShell(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ScratchFolder folder;
        std::filesystem::path csv = folder / "members.csv";
        std::filesystem::path database = folder / "members.db3";
        {
            SqliteMemberMapper schema(database, nullptr);
            AddCustomFields(schema);
            WriteCsv(csv, schema, count);
            schema.Close();
        }
        state.ResumeTiming();
        RunSqliteShell(database, ".import --csv " + csv.string() + " members");
        state.PauseTiming();
        SqliteMemberMapper check(database, nullptr);
        if (check.Count(kOwner) != count)
            state.SkipWithError("the shell did not import every row");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// One file of a million members shared by the query benchmarks, built on first use.
SqliteMemberMapper& MillionMembers()
{
    static ScratchFolder folder;
    static SqliteMemberMapper mapper = [] {
        SqliteMemberMapper made(folder / "members.db3", nullptr);
        AddCustomFields(made);
        InsertThroughStore(made, kMemberCount);
        return made;
    }();
    return mapper;
}

void BM_Count(benchmark::State& state)
{
    SqliteMemberMapper& mapper = MillionMembers();
    for (auto _ : state)
        benchmark::DoNotOptimize(mapper.Count(kOwner));
}

// The Subscribers page's reads: a page of ids after one (a screen and more) and the count with the
// greatest id, at a million members.
void BM_PageOfIdsAfter(benchmark::State& state)
{
    SqliteMemberMapper& mapper = MillionMembers();
    std::int32_t after = 0;
    for (auto _ : state) {
        const std::vector<std::int32_t> ids = mapper.GetIdsAfter(kOwner, after, 100);
        after = ids.size() == 100 ? ids.back() : 0;
    }
}

void BM_CountWithLastId(benchmark::State& state)
{
    SqliteMemberMapper& mapper = MillionMembers();
    for (auto _ : state)
        benchmark::DoNotOptimize(mapper.CountWithLastId(kOwner));
}

void BM_FindIdsFiltered(benchmark::State& state)
{
    SqliteMemberMapper& mapper = MillionMembers();
    MemberDaemon::MemberRecordFilter filter;
    filter.AddCondition(MemberDaemon::MemberRecordFilterField::FromName("City"),
                        MemberDaemon::ComparisonOperator::FromName("equal to"), "Köln");
    filter.AddCondition(MemberDaemon::MemberRecordFilterField::FromName("Email"),
                        MemberDaemon::ComparisonOperator::FromName("ends with"), "@example.org");
    std::size_t found = 0;
    for (auto _ : state)
        found = mapper.FindIds(kOwner, filter).size();
    state.counters["ids"] = static_cast<double>(found);
}

void BM_Search(benchmark::State& state)
{
    SqliteMemberMapper& mapper = MillionMembers();
    std::size_t found = 0;
    for (auto _ : state)
        found = mapper.Search(kOwner, "+49 30 77777", {}).size();
    state.counters["ids"] = static_cast<double>(found);
    state.counters["peak_rss_MB"] = static_cast<double>(PeakRssKilobytes()) / 1024.0;
}

// Addresses to look up among the million: every other one is stored, in another letter case;
// the rest are not.
std::vector<std::string> LookedUpAddresses(int count)
{
    std::vector<std::string> addresses;
    for (int index = 0; index < count; ++index) {
        const int member = index * 7 % kMemberCount;
        addresses.push_back((index % 2 == 0 ? "Member" : "nobody") + std::to_string(member) +
                            (member % 4 == 0 ? "@Example.org" : "@example.COM"));
    }
    return addresses;
}

// Lookups of 10,000 addresses one at a time among the million members, half of them stored.
template <typename Find> void TimeLookupsOneAtATime(benchmark::State& state, const Find& find)
{
    SqliteMemberMapper& mapper = MillionMembers();
    const std::vector<std::string> addresses = LookedUpAddresses(10'000);
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const std::string& address : addresses)
            found += find(mapper, address).size();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(addresses.size()));
    state.counters["found"] = static_cast<double>(found);
}

// By the identity alone, as the candidates of a lookup are found.
void BM_FindIdsByEmail(benchmark::State& state)
{
    TimeLookupsOneAtATime(state, [](SqliteMemberMapper& mapper, const std::string& address) {
        return mapper.FindIdsByEmail(kOwner, address);
    });
}

// With each row found read to prove its own address, as an unsubscribe, a bounce or a reply
// looks its rows up before it changes them.
void BM_FindIdsOfMailbox(benchmark::State& state)
{
    TimeLookupsOneAtATime(state, [](SqliteMemberMapper& mapper, const std::string& address) {
        return mapper.FindIdsOfMailbox(kOwner, address);
    });
}

// Lookups of an import's batches of 2,000 addresses, each batch read in one go.
void BM_FindIdsByEmails(benchmark::State& state)
{
    SqliteMemberMapper& mapper = MillionMembers();
    const std::vector<std::string> addresses = LookedUpAddresses(100'000);
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (std::size_t first = 0; first < addresses.size(); first += 2'000) {
            const std::vector<std::string> batch(addresses.begin() + first,
                                                 addresses.begin() + first + 2'000);
            for (const std::vector<std::int32_t>& ids : mapper.FindIdsByEmails(kOwner, batch))
                found += ids.size();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(addresses.size()));
    state.counters["found"] = static_cast<double>(found);
}

// Opening the million-member file of this version, as the program does at start, after a restore
// and whenever the lists are opened again: the schema's version read and the look for rows stored
// without the identity of their address. The connection is the one already open: this is the
// opening's own work, not SQLite's.
void BM_OpenCurrentFile(benchmark::State& state)
{
    SqliteMemberMapper& mapper = MillionMembers();
    for (auto _ : state) {
        SqliteMemberMapper opened(mapper.GetDatabasePath(), nullptr);
        benchmark::DoNotOptimize(&opened);
    }
}

// Opening the million-member file as an older version left it, without the trigger on addresses:
// the one check of every row's identity that adds the trigger.
void BM_OpenFileWithoutTrigger(benchmark::State& state)
{
    SqliteMemberMapper& mapper = MillionMembers();
    for (auto _ : state) {
        state.PauseTiming();
        mapper.GetDatabase().Execute("DROP TRIGGER IF EXISTS members_address_changed;");
        state.ResumeTiming();
        SqliteMemberMapper opened(mapper.GetDatabasePath(), nullptr);
        benchmark::DoNotOptimize(&opened);
    }
}

// Opening the million-member file after another program changed one of its rows, as a script or
// a SQLite browser does while the program runs or is closed: the one check of every row's identity
// that follows any change the program did not make itself.
void BM_OpenFileChangedOutside(benchmark::State& state)
{
    SqliteMemberMapper& mapper = MillionMembers();
    const std::string path = mapper.GetDatabasePath().string();
    int change = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Another value each time: SQLite counts no commit that leaves the file as it was.
        const std::string update = "UPDATE members SET notes = 'changed elsewhere " +
                                   std::to_string(++change) + "' WHERE id = 1;";
        sqlite3* other = nullptr;
        if (sqlite3_open(path.c_str(), &other) != SQLITE_OK ||
            sqlite3_exec(other, update.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError("another program could not change the file");
        sqlite3_close(other);
        state.ResumeTiming();
        SqliteMemberMapper opened(mapper.GetDatabasePath(), nullptr);
        benchmark::DoNotOptimize(&opened);
    }
}

// The rows of the million-member list that share a mailbox (none do): what a broadcast, a
// follow-up run and a deletion on the Subscribers page read once before they walk the list.
void BM_FindRepeatedMailboxes(benchmark::State& state)
{
    SqliteMemberMapper& mapper = MillionMembers();
    for (auto _ : state) {
        MemberDaemon::RepeatedMailboxes repeated = mapper.FindRepeatedMailboxes(kOwner);
        if (!repeated.IsEmpty())
            state.SkipWithError("the list holds no mailbox twice");
    }
}

// Opening a members.db3 of version 1 with `count` members: the one-time upgrade that gives every
// stored address its identity and indexes them.
void BM_OpenVersionOneFile(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ScratchFolder folder;
        {
            SqliteMemberMapper made(folder / "members.db3", nullptr);
            AddCustomFields(made);
            InsertThroughStore(made, count);
            SqliteDatabase& database = made.GetDatabase();
            database.Execute("DROP INDEX members_by_owner_id_email_key;");
            database.Execute("DROP TRIGGER IF EXISTS members_address_changed;");
            database.Execute("ALTER TABLE members DROP COLUMN email_key;");
            database.Execute("CREATE INDEX members_by_owner_id_email_nocase_and ON members "
                             "(owner_id, email COLLATE NOCASE);");
            database.Execute("PRAGMA user_version=1;");
            made.Close();
        }
        state.ResumeTiming();
        SqliteMemberMapper opened(folder / "members.db3", nullptr);
        state.PauseTiming();
        if (opened.FindIdsByEmail(kOwner, "MEMBER7@example.com").size() != 1)
            state.SkipWithError("the upgraded file does not find a member");
        opened.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(BM_InsertThroughStore)
    ->Arg(100'000)
    ->Arg(kMemberCount)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_InsertOneAtATime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateManyThroughStore)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_UpdateAddressesThroughStore)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_UnitOfWorkImport)
    ->Arg(kMemberCount)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_InsertThroughCApi)
    ->Arg(kMemberCount)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_ImportThroughSqliteShell)
    ->Arg(kMemberCount)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_Count)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOfIdsAfter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountWithLastId)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindIdsFiltered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindIdsByEmail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindIdsOfMailbox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindIdsByEmails)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCurrentFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenFileWithoutTrigger)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenFileChangedOutside)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindRepeatedMailboxes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenVersionOneFile)
    ->Arg(100'000)
    ->Arg(kMemberCount)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
