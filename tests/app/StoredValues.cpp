/*
 * Flattens a data folder into one map from place to text, so that two readings can be compared
 * string by string. ReadDataFolder walks the folder, leaves out bookkeeping files, offers each
 * other file to the caller's reader and then chooses by extension between SQLite rows, settings
 * lines and a digest of the whole file. The helpers write into the one map handed down to them;
 * the prefix they get, the file's relative path, keeps entries of different files apart.
 * ChangedPlaces then compares two such maps.
 */
#include "StoredValues.h"

#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace roundtrip {

namespace {

std::string Digest(const std::string& bytes)
{
    std::uint64_t hash = 1469598103934665603ull; // FNV-1a
    // The unsigned type matters: a plain char above 0x7F could widen with its sign and flip the
    // upper 56 bits of the hash. The product wraps modulo 2^64, which unsigned arithmetic allows.
    for (const unsigned char byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    std::ostringstream text;
    text << bytes.size() << " bytes, " << std::hex << hash;
    return text.str();
}

std::string ColumnText(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return "NULL";
    // A blob may hold zero bytes, where a read as text would end, so the digest takes its length
    // from SQLite.
    if (sqlite3_column_type(statement, column) == SQLITE_BLOB) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
        return "blob " +
               Digest(std::string(bytes, bytes + sqlite3_column_bytes(statement, column)));
    }
    // Numbers arrive as text too, since SQLite converts them: an integer 7 reads "7". The returned
    // string is a copy, as SQLite's buffer lasts no longer than the next step.
    return reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
}

std::vector<std::string> TableNames(sqlite3* database)
{
    std::vector<std::string> names;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                       "'sqlite_%' ORDER BY name",
                       -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        names.push_back(ColumnText(statement, 0));
    sqlite3_finalize(statement);
    return names;
}

// Row by row, keyed by the row id (the row's place in the answer for a table without one).
void ReadTable(sqlite3* database, const std::string& prefix, const std::string& table,
               StoredValues& values)
{
    sqlite3_stmt* statement = nullptr;
    // Preparing "rowid" fails for a table without one, so the result tells the two kinds apart.
    // The failed call leaves the statement null, with nothing to finalize before the second try.
    bool withRowId =
        sqlite3_prepare_v2(database, ("SELECT rowid, * FROM \"" + table + "\"").c_str(), -1,
                           &statement, nullptr) == SQLITE_OK;
    if (!withRowId)
        sqlite3_prepare_v2(database, ("SELECT * FROM \"" + table + "\"").c_str(), -1, &statement,
                           nullptr);
    for (int row = 0; sqlite3_step(statement) == SQLITE_ROW; ++row) {
        const std::string key = prefix + " " + table + "#" +
                                (withRowId ? ColumnText(statement, 0) : std::to_string(row));
        for (int column = withRowId ? 1 : 0; column < sqlite3_column_count(statement); ++column)
            values[key + " " + sqlite3_column_name(statement, column)] =
                ColumnText(statement, column);
    }
    sqlite3_finalize(statement);
}

void ReadDatabase(const fs::path& file, const std::string& prefix, StoredValues& values)
{
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        values[prefix] = "unreadable";
        // SQLite can hand out a handle even when opening fails, so it is closed on this path as
        // well.
        sqlite3_close(database);
        return;
    }
    sqlite3_busy_timeout(database, 10000);
    for (const std::string& table : TableNames(database))
        ReadTable(database, prefix, table, values);
    sqlite3_close(database);
}

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    // For " a b " the first character kept is at 1 and the last at 3, so the length is 3.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

void ReadSettingsFile(const fs::path& file, const std::string& prefix, StoredValues& values)
{
    std::ifstream in(file);
    std::string line, section;
    for (int number = 1; std::getline(in, line); ++number) {
        line = Trimmed(line);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            section = line;
            continue;
        }
        // The first equals sign splits the line, so a value may hold more of them: "Path = a=b"
        // gives "a=b" under "Path".
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            values[prefix + " line " + std::to_string(number)] = line;
        else
            values[prefix + " " + section + " " + Trimmed(line.substr(0, equals))] =
                Trimmed(line.substr(equals + 1));
    }
}

bool IsBookkeeping(const fs::path& relative)
{
    // A name must be longer than the ending: "x.log" is left out, a file called just ".log" is
    // read.
    const std::string name = relative.filename().string();
    // ".written": the member store's note of its own last commit, rewritten with every commit.
    for (const char* end : {"-wal", "-shm", "-journal", ".written", ".lock", ".log"})
        if (name.size() > std::string(end).size() && name.ends_with(end))
            return true;
    return relative.begin()->string() == "Locks";
}

} // namespace

StoredValues ReadDataFolder(const fs::path& folder, const FileReader& reader)
{
    StoredValues values;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        // Bookkeeping files are dropped before the reader is asked, and an empty reader is tested
        // first because calling it would throw std::bad_function_call.
        const fs::path relative = entry.path().lexically_relative(folder);
        if (IsBookkeeping(relative) || (reader && reader(entry.path(), relative.string(), values)))
            continue;
        const std::string extension = relative.extension().string();
        if (extension == ".db3")
            ReadDatabase(entry.path(), relative.string(), values);
        else if (extension == ".cfg" || extension == ".ini")
            ReadSettingsFile(entry.path(), relative.string(), values);
        else {
            std::ifstream in(entry.path(), std::ios::binary);
            values[relative.string()] = Digest(std::string(std::istreambuf_iterator<char>(in), {}));
        }
    }
    return values;
}

std::set<std::string> ChangedPlaces(const StoredValues& before, const StoredValues& after)
{
    std::set<std::string> changed;
    for (const auto& [place, value] : before) {
        const auto now = after.find(place);
        if (now == after.end() || now->second != value)
            changed.insert(place);
    }
    for (const auto& [place, value] : after)
        if (!before.count(place))
            changed.insert(place);
    return changed;
}

} // namespace roundtrip
