// A versioned schema of one SQLite file: an ordered list of SQL scripts, script i taking the
// schema from version i to version i + 1. The file keeps its version in "PRAGMA user_version";
// the latest version is the number of scripts. A store defines its schema as a subclass that adds
// its scripts in its constructor, then calls Upgrade(-1) once.
//
// Each line of a script is run as one statement (blank lines are skipped), so every statement
// stands on a line of its own.
#pragma once

#include "sqlite3x/Sqlite3Connection.h"

#include <memory>
#include <string>
#include <vector>

class SqliteMigration {
public:
    // The connection of the calling thread (SqliteDatabase::GetConnection).
    explicit SqliteMigration(std::shared_ptr<sqlite3x::sqlite3_connection> connection);
    virtual ~SqliteMigration();
    SqliteMigration(const SqliteMigration&) = delete;
    SqliteMigration& operator=(const SqliteMigration&) = delete;

    // Whether the file's version equals the number of scripts.
    virtual bool IsCurrent();
    // Applies the missing scripts up to the target version (-1: the latest) and stores the new
    // version, all in one transaction: the file gets every missing script or none. A file whose
    // version is above the target is refused with database_error and left as it is.
    virtual void Upgrade(int target);

protected:
    void AddScript(std::string script);
    sqlite3x::sqlite3_connection& Connection() { return *connection_; }

private:
    void RunScript(const std::string& script);

    std::vector<std::string> scripts_;
    std::shared_ptr<sqlite3x::sqlite3_connection> connection_;
};
