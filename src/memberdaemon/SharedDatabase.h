// One SqliteDatabase per file for the whole process. Two SqliteDatabase objects on one file give
// a thread two connections to it; a thread inside a transaction on one that writes through the
// other would wait for itself until the busy time-out ends. Every store object on a file
// therefore shares the one object this returns.
#pragma once

#include "sqlite3x/SqliteDatabase.h"

#include <filesystem>
#include <memory>

namespace MemberDaemon {

// The database object of the file, made on first use and kept while anyone holds it. Paths that
// name the same file (relative, through "..", through symbolic links) give the same object.
std::shared_ptr<SqliteDatabase> GetSharedDatabase(const std::filesystem::path& path);

} // namespace MemberDaemon
