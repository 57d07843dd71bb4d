// Whether a file can be read as an SQLite database at all, asked before a step that must not
// start on a folder it could not finish: SQLite opens any file, and only a statement finds that
// it is no database, or that a page the statement reaches is cut off or overwritten.
#pragma once

#include <filesystem>
#include <string>

namespace sqlite3x {

// Empty when the file is missing or empty (a new database) or its schema and every page of it
// read (SQLite's quick check, in a time linear in the file's size); else a sentence that names
// the file and gives SQLite's reason. Reads the file as it stands, taking no lock and writing
// nothing beside it (no journal, no shared-memory file); other failures, such as a file this user
// may not read, are left to the database's own open.
std::string FindDatabaseFileDamage(const std::filesystem::path& path);

} // namespace sqlite3x
