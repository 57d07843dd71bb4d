// links: pursuivo_importexport SQLite::SQLite3
// A subscriber import at size: a generated CSV of a million spreadsheet rows (e-mail, first and
// last name, two custom fields; quoted commas) through detection, the record count, the import
// presenter and the member target into one commit to members.db3, against the sqlite3 shell's
// ".import --csv" of the same members, written in table order, into the same schema with its
// indexes. Each run happens in a child process, so its peak memory is the child's own
// (counter peak_rss_MB). Every run checks that all rows arrived.
//
// Run on a RelWithDebInfo build without sanitizers: build/bench/import_bench
#include "importexport/ImportEditor.h"
#include "importexport/MemberImport.h"
#include "importexport/SourceDetection.h"
#include "memberdaemon/MemberRecordCollection.h"
#include "memberdaemon/MemberRow.h"
#include "memberdaemon/SqliteMemberMapper.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using MemberDaemon::MemberRecordCollection;
using MemberDaemon::SqliteMemberMapper;

constexpr int kRowCount = 1'000'000;
const std::string kOwner = "{6B0E3D1A-IMPORT-BENCH}";

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pursuivo-import-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch folder");
        folder_ = pattern;
    }
    ~ScratchFolder() { std::filesystem::remove_all(folder_); }
    std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }

private:
    std::filesystem::path folder_;
};

struct Row {
    std::string email, first, last, company, city;
};

Row MakeRow(int index)
{
    const std::string n = std::to_string(index);
    return {"member" + n + "@example.com", "First" + n, "Müller" + n, "Acme, Inc. " + n,
            index % 2 ? "Köln" : "Graz"};
}

void AddCustomFields(SqliteMemberMapper& mapper)
{
    MemberRecordCollection members(kOwner, mapper);
    members.AddCustomField("Company");
    members.AddCustomField("City");
}

void WriteSpreadsheetCsv(const std::filesystem::path& path, int count)
{
    std::ofstream csv(path, std::ios::binary);
    csv << "\xEF\xBB\xBF" "Email,First Name,Last Name,Company,City\r\n";
    for (int index = 0; index < count; ++index) {
        const Row row = MakeRow(index);
        csv << row.email << ',' << row.first << ',' << row.last << ",\"" << row.company << "\","
            << row.city << "\r\n";
    }
}

std::string CsvField(const std::string& value)
{
    std::string field = "\"";
    for (char character : value) {
        field += character;
        if (character == '"')
            field += '"';
    }
    return field + "\"";
}

// The same members as the import makes them, as rows of the members table with explicit ids.
void WriteTableCsv(const std::filesystem::path& path, SqliteMemberMapper& schema, int count)
{
    const std::vector<std::string> columns = schema.GetColumnNames(false);
    std::ofstream csv(path, std::ios::binary);
    for (int index = 0; index < count; ++index) {
        const Row row = MakeRow(index);
        MemberDaemon::MemberRecord member;
        member.SetOwnerId(kOwner);
        member.SetEmail(row.email);
        member.SetFirstName(row.first);
        member.SetLastName(row.last);
        member.SetCustomField("Company", row.company);
        member.SetCustomField("City", row.city);
        member.SetActive(true);
        MemberDaemon::ColumnValues values = MemberDaemon::MakeColumnValues(member);
        std::string line = std::to_string(index + 1);
        for (const std::string& column : columns)
            line += "," + CsvField(values[column]);
        csv << line << '\n';
    }
}

// Runs the work in a child; its peak memory in MB, or -1 when it failed.
double RunInChild(const std::function<bool()>& work)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

bool ImportThroughPresenter(const std::filesystem::path& csv,
                            const std::filesystem::path& database, int count)
{
    SqliteMemberMapper mapper(database, nullptr);
    MemberRecordCollection members(kOwner, mapper);
    const auto source = Import::DetectSource(csv.string());
    Import::ImportEditor editor(*source);
    editor.SetFirstRowIsHeader(Import::FirstRecordIsHeader(csv.string()));
    editor.SetMapping("Email", "Email");
    editor.SetMapping("First Name", "First-Name");
    editor.SetMapping("Last Name", "Last-Name");
    editor.SetMapping("Company", "Company");
    editor.SetMapping("City", "City");
    Import::MemberImportTarget target(members);
    editor.AttachView(target);
    editor.Import();
    target.Commit();
    return members.Count() == count;
}

void BM_ImportThroughPresenter(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScratchFolder folder;
        const auto csv = folder / "subscribers.csv";
        WriteSpreadsheetCsv(csv, count);
        {
            SqliteMemberMapper schema(folder / "members.db3", nullptr);
            AddCustomFields(schema);
            schema.Close();
        }
        state.ResumeTiming();
        const auto database = folder / "members.db3";
        peak = RunInChild([&] { return ImportThroughPresenter(csv, database, count); });
        if (peak < 0)
            state.SkipWithError("the import failed or lost rows");
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["peak_rss_MB"] = peak;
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
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the sqlite3 shell failed: " + command);
}

void BM_ImportThroughSqliteShell(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ScratchFolder folder;
        const auto csv = folder / "members.csv";
        const auto database = folder / "members.db3";
        {
            SqliteMemberMapper schema(database, nullptr);
            AddCustomFields(schema);
            WriteTableCsv(csv, schema, count);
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

} // namespace

BENCHMARK(BM_ImportThroughPresenter)
    ->Arg(kRowCount)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_ImportThroughSqliteShell)
    ->Arg(kRowCount)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
