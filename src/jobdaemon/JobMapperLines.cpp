// The lines of the jobs: five per job and outgoing account, one per line type.
#include "jobdaemon/JobMapper.h"

#include "jobdaemon/BoundCommand.h"
#include "sqlite3x/DatabaseError.h"
#include "sqlite3x/Sqlite3Reader.h"

#include <algorithm>

namespace JobDaemon {

// AddLines and MoveRecipientsToOutAccount both walk this array. A type left out would get no line
// for new accounts, and its recipients would not be moved when accounts change.
const std::array<int, 5>& JobMapper::GetLineTypes()
{
    static const std::array<int, 5> types = {PendingLine, FailedLine, SentLine, PriorityLine,
                                             PendingRetryLine};
    return types;
}

// Every step runs in one transaction: a kill -9 leaves the lines and recipients as they were.
// Recipients first gather on the old first account, so deleting the other accounts' lines loses
// none, and the old first account's lines then take the new first account's name.
void JobMapper::SetJobOutAccounts(std::int64_t jobId, const StringList& outAccountIds)
{
    Guarded([&] {
        // Drops repeated names but keeps the order, because the first account has a special role:
        // "b, a, b" becomes "b, a".
        std::vector<std::string> wanted;
        for (const std::string& account : outAccountIds.Items()) {
            if (std::find(wanted.begin(), wanted.end(), account) == wanted.end())
                wanted.push_back(account); // one set of lines per account
        }
        // A job without accounts still gets one set of lines, under the empty name, so wanted[0]
        // below exists.
        if (wanted.empty())
            wanted.emplace_back();

        ScopedTransaction transaction(*this);
        std::vector<std::string> old = GetJobOutAccountIds(jobId);
        // The comparison includes the order, so "a, b" to "b, a" is a change. When equal, nothing
        // has been written and no commit is needed.
        if (old == wanted)
            return;
        LinesChanging();
        if (old.empty()) {
            AddLines(jobId, wanted[0]);
        } else {
            // From "a, b" to "b, c": all recipients move to a, the lines of b are deleted, a is
            // renamed to b, and c gets new lines. Renaming before the deletion would leave two
            // sets of lines called b.
            MoveRecipientsToOutAccount(jobId, old[0]);
            for (std::size_t index = 1; index < old.size(); ++index)
                DeleteLines(jobId, old[index]);
            RenameOutAccount(jobId, old[0], wanted[0]);
        }
        for (std::size_t index = 1; index < wanted.size(); ++index)
            AddLines(jobId, wanted[index]);
        transaction.Commit();
    });
}

// Gives the accounts in the order their lines were created, taking the lowest line id of each.
// SetJobOutAccounts relies on this to find the old first account. A job without lines gives an
// empty vector.
std::vector<std::string> JobMapper::GetJobOutAccountIds(std::int64_t jobId)
{
    return Guarded([&] {
        BoundCommand command(*this,
                             "SELECT out_account_id FROM lines WHERE job_id = ? GROUP BY "
                             "out_account_id ORDER BY MIN(id);",
                             jobId);
        sqlite3x::sqlite3_reader reader = command->executereader();
        std::vector<std::string> accounts;
        while (reader.read())
            accounts.push_back(reader.getstring(0));
        return accounts;
    });
}

// The five lines in one transaction (or the caller's): never part of a set.
void JobMapper::AddLines(std::int64_t jobId, const std::string& account)
{
    Guarded([&] {
        ScopedTransaction transaction(*this);
        LinesChanging();
        // Existing lines are not checked for, so callers must pass an account the job does not
        // have yet.
        for (int type : GetLineTypes())
            ExecuteWithArgs("INSERT INTO lines (job_id, out_account_id, type, recipient_count) "
                            "VALUES (?, ?, ?, ?);",
                            jobId, account, type, 0);
        transaction.Commit();
    });
}

// This and RenameOutAccount are single statements, each atomic; SetJobOutAccounts runs them in
// its transaction.
void JobMapper::DeleteLines(std::int64_t jobId, const std::string& account)
{
    Guarded([&] {
        LinesChanging();
        ExecuteWithArgs("DELETE FROM lines WHERE job_id = ? AND out_account_id = ?;", jobId,
                        account);
    });
}

// The line ids stay the same, so recipients remain attached without being touched.
void JobMapper::RenameOutAccount(std::int64_t jobId, const std::string& from,
                                 const std::string& to)
{
    Guarded([&] {
        LinesChanging();
        ExecuteWithArgs(
            "UPDATE lines SET out_account_id = ? WHERE job_id = ? AND out_account_id = ?;", to,
            jobId, from);
    });
}

// Each recipient keeps its line type: one on the failed line of b goes to the failed line of a.
// The account must already have all five lines, since for a missing one the subselect yields NULL
// in place of a line id.
void JobMapper::MoveRecipientsToOutAccount(std::int64_t jobId, const std::string& account)
{
    Guarded([&] {
        ScopedTransaction transaction(*this);
        for (int type : GetLineTypes())
            ExecuteWithArgs("UPDATE recipients SET line_id = (SELECT id FROM lines WHERE job_id = "
                            "? AND type = ? AND out_account_id = ?) WHERE line_id IN (SELECT id "
                            "FROM lines WHERE job_id = ? AND type = ?);",
                            jobId, type, account, jobId, type);
        transaction.Commit();
    });
}

// For callers that cannot go on without the line: where FindLineId returns nothing, this throws.
std::int64_t JobMapper::GetLineId(std::int64_t jobId, int type, const std::string& account)
{
    return Guarded([&] {
        std::optional<std::int64_t> lineId = FindLineId(jobId, type, account);
        if (!lineId)
            throw sqlite3x::database_error("nothing to read");
        return *lineId;
    });
}

// Answers from the cache when it can. A missing line is not cached, so the next call asks the
// database again.
std::optional<std::int64_t> JobMapper::FindLineId(std::int64_t jobId, int type,
                                                  const std::string& account)
{
    if (std::optional<std::int64_t> cached = lineIds_.Find(jobId, type, account))
        return cached;
    // Read before the query and handed to Store with the result, so that an invalidation during
    // the query can be recognised.
    std::uint64_t generation = lineIds_.Generation();
    BoundCommand command(*this,
                         "SELECT id FROM lines WHERE job_id = ? AND type = ? AND out_account_id "
                         "= ? LIMIT 1;",
                         jobId, type, account);
    sqlite3x::sqlite3_reader reader = command->executereader();
    if (!reader.read())
        return std::nullopt;
    std::int64_t lineId = reader.getint64(0);
    lineIds_.Store(jobId, type, account, lineId, generation);
    return lineId;
}

// Every method here that changes the lines table calls this before its statement. Clearing the
// cache once is not enough inside a transaction: FindLineId may fill it again before the end, with
// ids that the end then makes wrong. The cache is therefore cleared a second time through
// aftercommit.
void JobMapper::LinesChanging()
{
    lineIds_.Invalidate();
    auto connection = GetConnection();
    if (connection->intransaction()) {
        auto invalidate = [this] { lineIds_.Invalidate(); };
        connection->aftercommit(invalidate, invalidate);
    }
}

} // namespace JobDaemon
