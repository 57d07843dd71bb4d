// Helpers of the member store tests: a fresh members.db3 per test, members made from a few
// values, a stopped clock, and reads straight from the file that bypass the mapper.
#pragma once

#include "memberdaemon/MemberRecord.h"
#include "memberdaemon/SqliteMemberMapper.h"

#include "support/FixedClock.h"
#include "support/SqliteQuery.h"
#include "support/SqliteScript.h"
#include "support/TestSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>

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

} // namespace membertest
