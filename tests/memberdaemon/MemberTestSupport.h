// Helpers of the member store tests: a fresh members.db3 per test, members made from a few
// values, a stopped clock, and reads straight from the file that bypass the mapper, such as
// whether anything was committed to it.
#pragma once

#include "memberdaemon/MemberRecord.h"
#include "memberdaemon/SqliteMemberMapper.h"

#include "support/FixedClock.h"
#include "support/SqliteQuery.h"
#include "support/SqliteScript.h"
#include "support/TestSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace membertest {

inline std::filesystem::path NewMembersPath(const std::string& hint = "members")
{
    return testsupport::MakeScratchFolder(hint) / "members.db3";
}

inline std::shared_ptr<MemberDaemon::MemberRecord>
MakeMember(const std::string& email, const std::string& ownerId, const std::string& first = "")
{
    auto record = std::make_shared<MemberDaemon::MemberRecord>();
    record->SetEmail(email);
    record->SetOwnerId(ownerId);
    record->SetFirstName(first);
    return record;
}

using FixedClock = testsupport::FixedClock;

// Column 0 of every row of a query, as text.
inline std::vector<std::string> QueryTexts(MemberDaemon::SqliteMemberMapper& mapper,
                                           const std::string& sql)
{
    return testsupport::QueryTexts(mapper.GetDatabase(), sql);
}

// A database file made by running a fixture's SQL script (testsupport::CreateDatabaseFromScript).
inline std::filesystem::path CreateDatabaseFromScript(const std::string& fixture,
                                                      const std::filesystem::path& path)
{
    return testsupport::CreateDatabaseFromScript(
        testsupport::ReadFileBytes(testsupport::FixturePath(fixture)), path);
}

// Tells whether another connection committed a write to the file since the watch was made.
class CommitWatch {
public:
    explicit CommitWatch(const std::filesystem::path& path)
    {
        sqlite3_open_v2(path.c_str(), &connection_, SQLITE_OPEN_READONLY, nullptr);
        first_ = DataVersion();
    }
    ~CommitWatch() { sqlite3_close(connection_); }
    CommitWatch(const CommitWatch&) = delete;
    CommitWatch& operator=(const CommitWatch&) = delete;
    bool SawCommit() { return DataVersion() != first_; }

private:
    int DataVersion()
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(connection_, "PRAGMA data_version;", -1, &statement, nullptr);
        const int version =
            sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
        sqlite3_finalize(statement);
        return version;
    }

    sqlite3* connection_ = nullptr;
    int first_ = 0;
};

} // namespace membertest
