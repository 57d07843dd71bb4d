// The operations of the job mapper that change many rows at once: deleting the jobs of a list or
// detaching a list from a shared job, sending a job again, retrying given-up recipients,
// removing the unsent recipients of addresses, rewriting every recipient, and copying and
// importing jobs. Each writes in one transaction, so a kill -9 leaves the file as it was before
// the operation or with all of it done (the copies: the new job row and lines may stay without
// recipients, as after a copy without them).
#include "jobdaemon/JobMapper.h"

#include "jobdaemon/BoundCommand.h"
#include "jobdaemon/JobImpl.h"
#include "jobdaemon/LocalTime.h"
#include "sqlite3x/Sqlite3Reader.h"
#include "utility/time/TimeFormat.h"

#include <algorithm>

namespace JobDaemon {

namespace {

// Any job that is not a TemporaryJob counts as a RegularJob. The cast is on a pointer, so a
// mismatch yields null instead of throwing.
const char* TypeNameOf(const Job& job)
{
    return dynamic_cast<const TemporaryJob*>(&job) ? TemporaryJob::TypeName : RegularJob::TypeName;
}

} // namespace

// The hashes on both sides make the whole guid match and not a part of it: "ab" gives "%#ab#%",
// which finds "#ab#" but not "#abc#".
std::string JobMapper::FormatGuidPattern(const std::string& guid)
{
    return "%#" + guid + "#%";
}

// Reads the first column of the whole result into memory before it returns, so callers can delete
// or change the rows behind the ids without a select still running over them. No rows give an
// empty vector.
std::vector<std::int64_t> JobMapper::ReadIds(BoundCommand& command)
{
    sqlite3x::sqlite3_reader reader = command->executereader();
    std::vector<std::int64_t> ids;
    while (reader.read())
        ids.push_back(reader.getint64(0));
    return ids;
}

// The LIKE pattern also finds jobs that name other lists besides this one, and those are deleted
// as well. To keep a shared job, use DetachListFromJob or RemoveUnsentRecipients instead. progress
// runs once per job, inside the open transaction.
void JobMapper::DeleteJobsOfSourceList(const std::string& guid, const ProgressFunction& progress)
{
    Guarded([&] {
        ScopedTransaction transaction(*this);
        BoundCommand command(*this, "SELECT id FROM jobs WHERE source_list_guid LIKE ?;",
                             FormatGuidPattern(guid));
        for (std::int64_t id : ReadIds(command)) {
            DeleteJob(id, true);
            progress();
        }
        transaction.Commit();
    });
}

// The common frame of ResendJob and RetryLine. It looks up the job, the current time and the
// pending line of the job's first outgoing account, then lets reset run its UPDATE with them in
// the same transaction. The change signal is handed on only after the commit.
void JobMapper::ResetRecipients(std::int64_t jobId, const RecipientReset& reset)
{
    std::unique_ptr<Job> job = Guarded([&] {
        ScopedTransaction transaction(*this);
        std::unique_ptr<Job> found = FindJob(jobId);
        // An unknown job ends here with a null pointer, having written nothing, and the check
        // after the transaction then skips the signal too.
        if (!found)
            return found;
        // GetLineId throws if the job has no such line, so reset never runs without a valid target
        // line.
        std::int64_t pendingLine = GetLineId(jobId, PendingLine, found->GetFirstOutAccountId());
        reset(*found, FormatTimeDefault(NowToTheSecond()), pendingLine);
        transaction.Commit();
        return found;
    });
    // The callback keeps the id because the Job object is destroyed when this function returns. It
    // looks the job up again, so listeners get its current state, and a job deleted in the
    // meantime causes no signal.
    if (job)
        FireAfterCommit([this, id = job->GetId()] {
            if (std::unique_ptr<Job> current = FindJob(id))
                NotifyJobChanged(*current);
        });
}

// Takes the recipients from the lines of all the job's accounts except the sent ones and puts them
// on the one pending line, due now and with no retries counted. With two accounts, the recipients
// of eight of the ten lines move and those on the two sent lines stay.
void JobMapper::ResendJob(std::int64_t jobId)
{
    ResetRecipients(jobId, [&](const Job&, const std::string& now, std::int64_t pendingLine) {
        ExecuteWithArgs("UPDATE recipients SET retry_count = 0, next_retry_at = ?, line_id = ? "
                        "WHERE line_id IN (SELECT lines.id FROM lines WHERE lines.job_id = ? AND "
                        "lines.type != ?);",
                        now, pendingLine, jobId, int(SentLine));
    });
}

// Narrower than ResendJob: it moves only the recipients on the failed line of the job's first
// outgoing account. Those waiting for a retry keep their count and time.
void JobMapper::RetryLine(std::int64_t jobId)
{
    ResetRecipients(jobId, [&](const Job& job, const std::string& now, std::int64_t pendingLine) {
        ExecuteWithArgs("UPDATE recipients SET retry_count = 0, next_retry_at = ?, line_id = ? "
                        "WHERE line_id = ?;",
                        now, pendingLine, GetLineId(jobId, FailedLine, job.GetFirstOutAccountId()));
    });
}

// An empty guid stands for no particular list: its addresses are removed from every job. Each
// entry of the map runs its own transaction and sends its own notifications, so entries already
// finished stay done if a later one throws.
void JobMapper::RemoveUnsentRecipients(const AddressesByList& addresses,
                                       const ProgressFunction& progress,
                                       const MembershipTest& isMember)
{
    for (const auto& [guid, list] : addresses) {
        if (guid.empty())
            RemoveUnsentEverywhere(list, progress);
        else
            RemoveUnsentOfList(guid, list, progress, isMember);
    }
}

// Uses the empty guid, so the address goes from every job, and no membership test is consulted on
// that path.
void JobMapper::RemoveUnsentRecipients(const std::string& address)
{
    RemoveUnsentRecipients(AddressesByList{{"", {address}}}, [] {});
}

// A recipient without a line is neither sent nor unsent: its row stays. The jobs made for this
// list alone lose the addresses in one statement each; a job shared with other lists is asked
// address by address.
void JobMapper::RemoveUnsentOfList(const std::string& guid,
                                   const std::vector<std::string>& addresses,
                                   const ProgressFunction& progress,
                                   const MembershipTest& isMember)
{
    // For guid "a" the pattern "%#a#%" finds each job that names the list, while "#a#" equals the
    // stored column only when the list is the job's sole source.
    const std::string pattern = FormatGuidPattern(guid);
    const std::string alone = "#" + guid + "#";
    std::vector<std::int64_t> jobIds = Guarded([&] {
        ScopedTransaction transaction(*this);
        std::vector<std::int64_t> ids;
        std::vector<std::pair<std::int64_t, StringList>> shared;
        BoundCommand command(*this, "SELECT id, source_list_guid FROM jobs WHERE "
                                    "source_list_guid LIKE ?", pattern);
        sqlite3x::sqlite3_reader reader = command->executereader();
        while (reader.read()) {
            // Collects both kinds of jobs, since all of them are notified at the end; shared gets
            // only those with further sources.
            ids.push_back(reader.getint64(0));
            std::string sources = reader.getstring(1);
            if (sources != alone)
                shared.emplace_back(ids.back(), ParseSourceListGuids(sources));
        }
        // The reader would otherwise live until the end of the lambda, with its select still open
        // while the deletes and the commit run.
        reader.close();
        // No job names the list, so there is nothing to commit, and the empty result notifies
        // nobody.
        if (ids.empty())
            return ids;
        for (const std::string& address : addresses) {
            ExecuteWithArgs("DELETE FROM recipients WHERE email = ? AND ? != (SELECT type FROM "
                            "lines WHERE lines.id = line_id) AND line_id IN (SELECT lines.id FROM "
                            "lines INNER JOIN jobs ON lines.job_id = jobs.id AND "
                            "jobs.source_list_guid = ?);",
                            address, int(SentLine), alone);
            // Counts addresses, not jobs or deleted rows; the pass over the shared jobs below
            // reports nothing further.
            progress();
        }
        for (const auto& [jobId, sources] : shared)
            RemoveUnsentOfSharedJob(jobId, sources, guid, addresses, isMember);
        transaction.Commit();
        return ids;
    });
    // Runs after the commit, for every job that names the list, even one that lost no recipient.
    NotifyJobsChanged(std::set<std::int64_t>(jobIds.begin(), jobIds.end()));
}

void JobMapper::RemoveUnsentOfSharedJob(std::int64_t jobId, const StringList& sources,
                                        const std::string& guid,
                                        const std::vector<std::string>& addresses,
                                        const MembershipTest& isMember)
{
    // An address stays if another source list of the job still contains it. For a job of lists a
    // and b, removing x from a keeps x when isMember(b, x) is true. Without a membership test
    // nothing is kept, and all the addresses lose their unsent rows.
    for (const std::string& address : addresses) {
        const bool kept = isMember && std::any_of(sources.Items().begin(), sources.Items().end(),
                                                  [&](const std::string& other) {
                                                      return other != guid &&
                                                             isMember(other, address);
                                                  });
        if (!kept)
            ExecuteWithArgs("DELETE FROM recipients WHERE email = ? AND ? != (SELECT type FROM "
                            "lines WHERE lines.id = line_id) AND line_id IN (SELECT id FROM lines "
                            "WHERE job_id = ?);",
                            address, int(SentLine), jobId);
    }
}

// The removal and the job's new sources in one transaction: a kill -9 leaves the job as it was,
// so deleting the list again finds it, or detached.
void JobMapper::DetachListFromJob(Job& job, const std::string& guid,
                                  const std::vector<std::string>& addresses)
{
    // There is no membership test here, unlike in RemoveUnsentOfSharedJob: every address passed in
    // loses its unsent recipients. The caller must therefore leave out those that the remaining
    // lists still need.
    const StringList sources = job.GetSourceListGuids();
    StringList remaining;
    for (const std::string& source : sources.Items()) {
        if (source != guid)
            remaining.Add(source);
    }
    Guarded([&] {
        ScopedTransaction transaction(*this);
        for (const std::string& address : addresses)
            ExecuteWithArgs("DELETE FROM recipients WHERE email = ? AND ? != (SELECT type FROM "
                            "lines WHERE lines.id = line_id) AND line_id IN (SELECT id FROM lines "
                            "WHERE job_id = ?);",
                            address, int(SentLine), job.GetId());
        job.SetSourceListGuids(remaining);
        SaveJob(job, false, true);
        transaction.Commit();
    });
    NotifyJobsChanged({job.GetId()});
}

void JobMapper::RemoveUnsentEverywhere(const std::vector<std::string>& addresses,
                                       const ProgressFunction& progress)
{
    // The lambda returns the touched jobs so that they are notified after the commit. A set is
    // used because several addresses may hit the same job, which is then reported once.
    std::set<std::int64_t> jobIds = Guarded([&] {
        ScopedTransaction transaction(*this);
        std::set<std::int64_t> touched;
        for (const std::string& address : addresses) {
            BoundCommand command(
                *this, FormatRecipientQuery("job_id", "email = ? AND NOT is_sent", 0), address);
            // The jobs must be noted before the DELETE, as afterwards no row links the address to
            // them any more.
            for (std::int64_t id : ReadIds(command))
                touched.insert(id);
            // For a recipient without a line the subselect gives NULL, the comparison is then NULL
            // as well, and the row is not deleted.
            ExecuteWithArgs("DELETE FROM recipients WHERE email = ? AND ? != (SELECT type FROM "
                            "lines WHERE lines.id = line_id);",
                            address, int(SentLine));
            progress();
        }
        transaction.Commit();
        return touched;
    });
    NotifyJobsChanged(jobIds);
}

void JobMapper::UpdateRecipientsOfJob(const Job& job, const RecipientUpdate& update,
                                      std::set<std::int64_t>& changed)
{
    // The callback edits the recipient in place, and only a modified one is written. The set is
    // only added to, so UpdateAllRecipients can pass the same one for job after job.
    ForEachRecipient(job.GetId(), [&](Recipient& recipient) {
        update(job, recipient);
        if (!recipient.IsModified())
            return;
        SaveRecipient(true, false, recipient);
        changed.insert(recipient.GetJobId());
    });
}

// The compaction runs outside the transaction, as SQLite requires.
void JobMapper::UpdateAllRecipients(const RecipientUpdate& update)
{
    std::set<std::int64_t> changed;
    Guarded([&] {
        ScopedTransaction transaction(*this);
        ForEachJob([&](Job& job) { UpdateRecipientsOfJob(job, update, changed); });
        transaction.Commit();
        // SQLite refuses VACUUM while a transaction is open on the connection, so this must follow
        // the commit, and callers must not hold a transaction of their own.
        Execute("VACUUM;");
    });
    NotifyJobsChanged(changed);
}

// A kill -9 leaves every job naming `from` or every job naming `to`: one transaction.
void JobMapper::ReplaceOutAccount(const std::string& from, const std::string& to)
{
    Guarded([&] {
        ScopedTransaction transaction(*this);
        ForEachJob([&](Job& job) {
            StringList accounts = job.GetOutAccountIds();
            // A job that does not name the old account is neither saved nor signalled.
            if (!accounts.Replace(from, to))
                return;
            job.SetOutAccountIds(accounts);
            job.Save(); // joins the transaction; its signal waits for the commit
        });
        transaction.Commit();
    });
}

// The sent state, account, retry time and count are carried over, so an address already sent in
// the source counts as sent in the copy. The source's row id is not. Passing this ties the copy to
// the mapper that writes it, even when the source recipient comes from another one.
void JobMapper::CopyRecipientInto(std::int64_t jobId, const Recipient& recipient,
                                  const ProgressFunction& progress)
{
    Recipient copy(-1, jobId, recipient.GetEmail(), recipient.GetName(), recipient.GetPmVariables(),
                   recipient.IsSent(), recipient.GetOutAccountId(), recipient.GetNextRetryTime(),
                   recipient.GetRetryCount(), recipient.IsPriority(), this);
    SaveRecipient(true, false, copy);
    progress();
}

// Adds to the recipients the target already has; none are removed or compared first. The source is
// read through its own ForEachRecipient, so it may belong to another mapper, as in ImportJobsFrom.
void JobMapper::CopyRecipients(const ProgressFunction& progress, Job& source, Job& target)
{
    Guarded([&] {
        ScopedTransaction transaction(*this);
        source.ForEachRecipient(
            [&](Recipient& recipient) { CopyRecipientInto(target.GetId(), recipient, progress); });
        transaction.Commit();
    });
    FireJobChanged(target);
}

std::unique_ptr<Job> JobMapper::CopyJob(Job& source, bool withRecipients,
                                        const ProgressFunction& progress)
{
    return Guarded([&] {
        // Saving first brings the source's stored row in line with the object whose values are
        // copied below.
        source.Save();
        std::int64_t id = InsertJob(TypeNameOf(source), source.GetName(), source.GetTemplateUri(),
                                    source.GetOutAccountIds(), source.GetSourceListGuids(),
                                    source.GetReturnPath(), source.HasFlags(Job::ActiveFlag));
        std::unique_ptr<Job> job = FindJob(id);
        // InsertJob has already run outside this transaction, which covers the recipients alone.
        // The change signal follows the commit, so listeners find the recipients in place.
        if (withRecipients) {
            ScopedTransaction transaction(*this);
            source.ForEachRecipient(
                [&](Recipient& recipient) { CopyRecipientInto(id, recipient, progress); });
            transaction.Commit();
        }
        FireJobChanged(*job);
        return job;
    });
}

// The active flag of a job already here stays as the user set it.
void JobMapper::ImportJob(Job& source, const ProgressFunction& progress)
{
    Guarded([&] {
        // Jobs are matched by template URI, not by id or name. A match takes over the source's
        // name, accounts, lists and return path, and the recipients are added to its own. Without
        // a match a full copy is made, including the active flag.
        if (std::unique_ptr<Job> target = FindJobByTemplateUri(source.GetTemplateUri())) {
            target->SetName(source.GetName());
            target->SetTemplateUri(source.GetTemplateUri());
            target->SetOutAccountIds(source.GetOutAccountIds());
            target->SetSourceListGuids(source.GetSourceListGuids());
            target->SetReturnPath(source.GetReturnPath());
            // Saved before the recipients are copied, so that they arrive in a job which already
            // has the imported accounts.
            target->Save();
            CopyRecipients(progress, source, *target);
        } else {
            CopyJob(source, true, progress);
        }
        // One step for the job itself, on top of one per recipient: a job with three recipients
        // reports four steps, and an empty one still reports one.
        progress();
    });
}

// No transaction spans the whole import, so jobs already imported stay if a later one throws. In
// that case the final signal is not sent either.
void JobMapper::ImportJobsFrom(JobMapper& other, const ProgressFunction& progress)
{
    other.ForEachJob([&](Job& job) { ImportJob(job, progress); });
    signals_.JobsImported();
}

} // namespace JobDaemon
