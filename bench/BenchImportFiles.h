// What the import benches share: the spreadsheet's file of members (e-mail, first and last name,
// two custom fields; quoted commas, a byte order mark) and the sqlite3 shell's ".import --csv" of
// the same members into members.db3's own schema (same table, same indexes), as the yardstick.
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

// The shell's ".import --csv" of `count` members into a fresh members.db3 schema in `folder`;
// its seconds. Fails when a row is missing.
inline double ImportThroughShell(const std::filesystem::path& folder, int count)
{
    const auto csv = folder / "table.csv";
    const auto database = folder / "shell.db3";
    {
        MemberDaemon::SqliteMemberMapper schema(database, nullptr);
        MemberDaemon::MemberRecordCollection members(kShellOwner, schema);
        members.AddCustomField("Company");
        members.AddCustomField("City");
        WriteTableCsv(csv, schema, count);
        schema.Close();
    }
    const double seconds =
        benchprocess::RunSqliteShell({database.string(), ".import --csv " + csv.string() +
                                                             " members"},
                                     "/dev/null")
            .seconds;
    MemberDaemon::SqliteMemberMapper check(database, nullptr);
    if (check.Count(kShellOwner) != count)
        throw std::runtime_error("the shell did not import every row");
    check.Close();
    std::filesystem::remove(csv);
    std::filesystem::remove(database);
    return seconds;
}

} // namespace benchimport
