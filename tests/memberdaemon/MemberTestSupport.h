// Helpers of the member store tests: a fresh members.db3 per test, members made from a few
// values, a stopped clock, and reads straight from the file that bypass the mapper.
#pragma once

#include "memberdaemon/MemberRecord.h"
#include "memberdaemon/SqliteMemberMapper.h"

#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Reader.h"
#include "utility/time/Clock.h"

#include "support/TestSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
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

// Stops the clock at a fixed time for the life of the object.
class FixedClock {
public:
    explicit FixedClock(boost::posix_time::ptime time)
        : previous_(Clock::Instance().SetFunction([time] { return time; }))
    {
    }
    ~FixedClock() { Clock::Instance().SetFunction(previous_); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

private:
    Clock::Function previous_;
};

// Column 0 of every row of a query, as text.
inline std::vector<std::string> QueryTexts(MemberDaemon::SqliteMemberMapper& mapper,
                                           const std::string& sql)
{
    auto connection = mapper.GetDatabase().GetConnection();
    sqlite3x::sqlite3_command command(*connection, sql);
    sqlite3x::sqlite3_reader reader = command.executereader();
    std::vector<std::string> texts;
    while (reader.read())
        texts.push_back(reader.getstring(0));
    return texts;
}

// A database file made by running a fixture's SQL script through the plain C API, the way the
// Windows program's files are rebuilt for the tests (the script sets the encoding and version).
inline std::filesystem::path CreateDatabaseFromScript(const std::string& fixture,
                                                      const std::filesystem::path& path)
{
    std::string script = testsupport::ReadFileBytes(testsupport::FixturePath(fixture));
    sqlite3* connection = nullptr;
    if (sqlite3_open(path.c_str(), &connection) != SQLITE_OK)
        throw std::runtime_error("cannot create the fixture file");
    char* error = nullptr;
    int result = sqlite3_exec(connection, script.c_str(), nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(connection);
    if (result != SQLITE_OK)
        throw std::runtime_error("fixture script failed: " + message);
    return path;
}

} // namespace membertest
