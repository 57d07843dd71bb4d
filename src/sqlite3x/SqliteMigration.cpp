/*
 * Takes a file from the version it stores to a newer one by running the scripts in between.
 * Upgrade compares user_version with the length of the list filled through AddScript and hands
 * each missing script to RunScript. A script's position decides its version, so new scripts go at
 * the end and applied ones keep their place.
 */
#include "sqlite3x/SqliteMigration.h"

#include "sqlite3x/DatabaseError.h"
#include "sqlite3x/Sqlite3Transaction.h"
#include "utility/runtime/LastError.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

const char* const LaterVersionText = "Configuration created using a later version of this "
                                     "software. Please update the program to the latest version.";

bool IsBlank(std::string_view line)
{
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

} // namespace

SqliteMigration::SqliteMigration(std::shared_ptr<sqlite3x::sqlite3_connection> connection)
    : connection_(std::move(connection))
{
    if (!connection_)
        throw std::runtime_error(InvalidArgumentsText());
}

SqliteMigration::~SqliteMigration() = default;

bool SqliteMigration::IsCurrent()
{
    return connection_->getuserversion() == static_cast<int>(scripts_.size());
}

// With five scripts and a file at version 3, Upgrade(-1) runs scripts_[3] and scripts_[4] and
// stores 5; Upgrade(9) is capped to the same end.
void SqliteMigration::Upgrade(int target)
{
    if (target < -1)
        throw std::runtime_error(InvalidArgumentsText());
    int latest = static_cast<int>(scripts_.size());
    int end = target == -1 ? latest : std::min(target, latest);

    sqlite3x::sqlite3_transaction transaction(*connection_);
    // Read after the transaction has begun, so that the version and the scripts chosen by it
    // belong to the same state of the file.
    int version = connection_->getuserversion();
    if (version > end)
        throw sqlite3x::database_error(LaterVersionText);
    for (int step = version; step < end; ++step)
        RunScript(scripts_[static_cast<std::size_t>(step)]);
    connection_->setuserversion(end);
    transaction.commit();
}

void SqliteMigration::AddScript(std::string script)
{
    scripts_.push_back(std::move(script));
}

void SqliteMigration::RunScript(const std::string& script)
{
    std::string_view rest = script;
    while (!rest.empty()) {
        std::size_t lineEnd = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, lineEnd);
        // The last line may lack its newline: for a rest of one character lineEnd is 1, and the
        // cap removes 1 instead of running past the view with 2.
        rest.remove_prefix(std::min(lineEnd + 1, rest.size()));
        if (!IsBlank(line))
            connection_->executenonquery(line);
    }
}
