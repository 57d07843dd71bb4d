// What the import benches share: the spreadsheet's file of members (e-mail, first and last name,
// two custom fields; quoted commas, a byte order mark) and the sqlite3 shell's import of the same
// members into members.db3's own schema (same table, same indexes), as the yardstick.
#pragma once

#include "BenchProcess.h"

#include "memberdaemon/MemberRecordCollection.h"
#include "memberdaemon/MemberRow.h"
#include "memberdaemon/SqliteMemberMapper.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace benchimport {

struct Row {
    std::string email, first, last, company, city;
};

inline Row MakeRow(int index)
{
    const std::string n = std::to_string(index);
    return {"member" + n + "@example.com", "First" + n, "Müller" + n, "Acme, Inc. " + n,
            index % 2 ? "Köln" : "Graz"};
}

// The spreadsheet's columns: Email, First Name, Last Name, Company, City.
inline void WriteSpreadsheetCsv(const std::filesystem::path& path, int count)
{
    std::ofstream csv(path, std::ios::binary);
    csv << "\xEF\xBB\xBF" "Email,First Name,Last Name,Company,City\r\n";
    for (int index = 0; index < count; ++index) {
        const Row row = MakeRow(index);
        csv << row.email << ',' << row.first << ',' << row.last << ",\"" << row.company << "\","
            << row.city << "\r\n";
    }
}

inline std::string CsvField(const std::string& value)
{
    std::string field = "\"";
    for (char character : value) {
        field += character;
        if (character == '"')
            field += '"';
    }
    return field + "\"";
}

inline const std::string kShellOwner = "{6B0E3D1A-IMPORT-BENCH}";

// The same members as the import makes them, as rows of the members table with explicit ids.
inline void WriteTableCsv(const std::filesystem::path& path,
                          MemberDaemon::SqliteMemberMapper& schema, int count)
{
    const std::vector<std::string> columns = schema.GetColumnNames(false);
    std::ofstream csv(path, std::ios::binary);
    for (int index = 0; index < count; ++index) {
        const Row row = MakeRow(index);
        MemberDaemon::MemberRecord member;
        member.SetOwnerId(kShellOwner);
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

struct ShellImport {
    benchprocess::Run direct;
    benchprocess::Run staged;
};

// An empty members.db3 with the list's two custom fields.
inline void MakeShellSchema(const std::filesystem::path& database)
{
    MemberDaemon::SqliteMemberMapper schema(database, nullptr);
    MemberDaemon::MemberRecordCollection members(kShellOwner, schema);
    members.AddCustomField("Company");
    members.AddCustomField("City");
    schema.Close();
}

// The shell's commands over a fresh schema.
inline benchprocess::Run ShellRoute(const std::filesystem::path& database, int count,
                         const std::vector<std::string>& commands)
{
    std::filesystem::remove(database);
    MakeShellSchema(database);
    std::vector<std::string> arguments{database.string()};
    arguments.insert(arguments.end(), commands.begin(), commands.end());
    const benchprocess::Run run = benchprocess::RunSqliteShell(arguments, "/dev/null");
    MemberDaemon::SqliteMemberMapper check(database, nullptr);
    const bool whole = check.Count(kShellOwner) == count;
    check.Close();
    if (!whole)
        throw std::runtime_error("the shell did not import every row");
    return run;
}

// The shell's two routes into a fresh members.db3 schema in `folder`: `.import --csv`
// straight into the table with its indexes, and the faster one, `.import --csv` into a staging
// table without indexes (a temporary one) followed by one INSERT ... SELECT into the table. The
// staged route is the yardstick. Fails when a row is missing.
inline ShellImport ImportThroughShell(const std::filesystem::path& folder, int count)
{
    const auto csv = folder / "table.csv";
    const auto database = folder / "shell.db3";
    MakeShellSchema(database);
    {
        MemberDaemon::SqliteMemberMapper schema(database, nullptr);
        WriteTableCsv(csv, schema, count);
        schema.Close();
    }
    ShellImport times;
    times.direct = ShellRoute(database, count, {".import --csv " + csv.string() + " members"});
    times.staged = ShellRoute(database, count,
                              {"CREATE TEMP TABLE staging AS SELECT * FROM main.members WHERE 0;",
                               ".import --csv --schema temp " + csv.string() + " staging",
                               "INSERT INTO main.members SELECT * FROM temp.staging;"});
    std::filesystem::remove(csv);
    std::filesystem::remove(database);
    return times;
}

} // namespace benchimport
