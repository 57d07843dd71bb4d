// Reads straight from a database file through the program's SQLite layer, bypassing the store
// under test. Tests using it link pursuivo_sqlite3x.
#pragma once

#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Reader.h"
#include "sqlite3x/SqliteDatabase.h"

#include <string>
#include <vector>

namespace testsupport {

// Column 0 of every row of the query on the calling thread's connection, as text.
inline std::vector<std::string> QueryTexts(SqliteDatabase& database, const std::string& sql)
{
    auto connection = database.GetConnection();
    sqlite3x::sqlite3_command command(*connection, sql);
    sqlite3x::sqlite3_reader reader = command.executereader();
    std::vector<std::string> texts;
    while (reader.read())
        texts.push_back(reader.getstring(0));
    return texts;
}

} // namespace testsupport
