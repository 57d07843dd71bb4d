/*
 * Stores and reads jobs as rows with their lines, and turns a row back into a job object of the
 * class named in its type column. Public operations run their SQL inside Guarded, which gives
 * SQLite errors the mapper's text, and writes add a ScopedTransaction that joins an open one.
 * Signals go through FireAfterCommit or FireJobChanged, so listeners don't see data that may still
 * be rolled back. Open must have prepared the schema, the reserved recipient ids and the audit
 * file before jobs are written; the constructor does this as its last step.
 */
#include "jobdaemon/JobMapper.h"

#include "jobdaemon/BoundCommand.h"
#include "jobdaemon/Exception.h"
#include "jobdaemon/JobImpl.h"
#include "jobdaemon/JobMapperSchema.h"
#include "sqlite3x/DatabaseError.h"
#include "sqlite3x/Sqlite3Reader.h"

#include <boost/format.hpp>

#include <utility>

namespace JobDaemon {

namespace {

// Gives the factory a function that builds one job class. The lambda captures nothing and takes
// the mapper and template source from the factory at the time of the call, so one template serves
// every class with this constructor order.
template <typename JobClass>
JobFactory::Creator CreatorOf()
{
    return [](const std::int64_t id, JobFactory& factory) -> std::unique_ptr<Job> {
        return std::make_unique<JobClass>(id, factory.GetTemplateSource(), factory.GetMapper());
    };
}

// ReadJob reads these columns by position, 0 for id to 6 for is_active, so a change of order must
// be made in both places. The trailing space lets a WHERE clause be appended directly.
const char* const JobColumns =
    "SELECT id, type, name, template_uri, source_list_guid, return_path, is_active FROM jobs ";

} // namespace

JobMapper::JobMapper(const std::filesystem::path& path, ITemplateSource& templateSource,
                     Signals& signals)
    : factory_(*this, templateSource), signals_(signals)
{
    // Both classes are registered before Open, since a stored job can only be built once the
    // factory knows its type text. That text is what InsertJob writes into the type column, so
    // changing a TypeName would orphan existing rows.
    factory_.Register(TemporaryJob::TypeName, CreatorOf<TemporaryJob>());
    factory_.Register(RegularJob::TypeName, CreatorOf<RegularJob>());
    Open(path);
}

// The audit file closes before the connections.
JobMapper::~JobMapper()
{
    audit_.Close();
    CloseAllConnections();
}

// Call it only from a catch block: the bare throw needs an exception being handled, or the program
// terminates. An error already wrapped by an inner Guarded call is no database_error any more and
// passes through, so the path is put in front only once.
void JobMapper::RethrowAsMapperError()
{
    try {
        throw;
    } catch (const sqlite3x::database_error& error) {
        throw Exception(
            (boost::format("JobMapper error (%1%): %2%") % DatabasePathText() % error.what())
                .str());
    }
}

// Returns a copy made under the lock, because another thread may be setting a new path in Open.
std::string JobMapper::DatabasePathText()
{
    std::lock_guard lock(pathMutex_);
    return path_.string();
}

// The schema steps each commit on their own: a kill -9 leaves the file at the last finished
// version, and the next Open goes on from there.
void JobMapper::Open(const std::filesystem::path& path)
{
    {
        // Set before the guarded part, so that a failure to open names the new file. The lock ends
        // with this block; DatabasePathText takes the same mutex when an error is wrapped and
        // would otherwise block on it.
        std::lock_guard lock(pathMutex_);
        path_ = path;
    }
    Guarded([&] {
        SetPath(path);
        // Line ids cached from the file opened before would point to unrelated lines in this one.
        lineIds_.Invalidate();
        auto connection = GetConnection();
        // SQLite's NORMAL level: fewer disk syncs than FULL. The next line keeps temporary tables
        // and indexes in memory. Both settings belong to this connection and are not stored in the
        // file.
        connection->executenonquery("PRAGMA synchronous=1;");
        connection->executenonquery("PRAGMA temp_store=2;");
        JobMapperSchema(connection).Upgrade(-1);
        // Needs the tables the upgrade has just ensured, and must come before any recipient is
        // added. With a highest mark of 40 in the file and 57 in the audit file, new recipients
        // get ids from 58 on.
        ReserveEnqueuedRecipientIds();
        audit_.Open(std::filesystem::path(path.string() + ".audit"));
        ReserveRecipientIds(audit_.GetHighestRecipientId());
    });
    // Fired last and outside Guarded, when the database and audit file are both ready for a
    // listener that reads jobs.
    signals_.Opened();
}

void JobMapper::Close()
{
    Guarded([&] {
        audit_.Close();
        CloseAllConnections();
        lineIds_.Invalidate();
    });
}

// The database goes first: when it cannot be deleted, the audit file, whose records belong to
// its recipients, stays with it.
void JobMapper::DeleteAll()
{
    Guarded([&] {
        Wipe();
        lineIds_.Invalidate();
        audit_.Delete();
    });
    signals_.AllJobsDeleted();
}

// The outer signs let a search for "#a#" match a whole GUID at any place: "a" and "b" become
// "#a#b#", so the pattern finds "a" at the start but does not take "ab" for it.
std::string JobMapper::JoinSourceListGuids(const StringList& guids)
{
    std::string joined = guids.Join("#", "%1%");
    return joined.empty() ? std::string() : "#" + joined + "#";
}

StringList JobMapper::ParseSourceListGuids(const std::string& text)
{
    return StringList(text, "#", true);
}

// One transaction with the job's lines: a kill -9 leaves no job without lines.
std::int64_t JobMapper::InsertJob(const std::string& typeName, const std::string& name,
                                  const std::string& templateUri, const StringList& outAccountIds,
                                  const StringList& sourceListGuids, const std::string& returnPath,
                                  bool active)
{
    return Guarded([&] {
        ScopedTransaction transaction(*this);
        ExecuteWithArgs("INSERT INTO jobs (type, name, template_uri, source_list_guid, "
                        "return_path, is_active) VALUES (?, ?, ?, ?, ?, ?);",
                        typeName, name, templateUri, JoinSourceListGuids(sourceListGuids),
                        returnPath, active ? 1 : 0);
        // Read at once: SetJobOutAccounts inserts lines, after which the connection's last insert
        // id would be that of a line and not the job's.
        std::int64_t id = GetConnection()->insertid();
        SetJobOutAccounts(id, outAccountIds);
        transaction.Commit();
        // When this insert joined a caller's transaction, that one is still open after the Commit
        // above, so the signal waits for it; otherwise it fires now.
        FireAfterCommit([this, id] { signals_.JobCreated(id); });
        return id;
    });
}

std::unique_ptr<Job> JobMapper::CreateRegularJob(const std::string& name,
                                                 const std::string& templateUri)
{
    return CreateJob(RegularJob::TypeName, name, templateUri);
}

std::unique_ptr<Job> JobMapper::CreateTemporaryJob(const std::string& name,
                                                   const std::string& templateUri)
{
    return CreateJob(TemporaryJob::TypeName, name, templateUri);
}

// Inserts the row first, because a job object needs its id, then fills the object to match and
// saves it. Listeners therefore get JobCreated followed by JobChanged. The modified flag is
// cleared at the end so that the object does not save itself again when it ends.
std::unique_ptr<Job> JobMapper::CreateJob(const char* typeName, const std::string& name,
                                          const std::string& templateUri)
{
    return Guarded([&] {
        std::int64_t id = InsertJob(typeName, name, templateUri, {}, {}, "", true);
        std::unique_ptr<Job> job = factory_.Create(typeName, id);
        job->SetName(name);
        job->SetTemplateUri(templateUri);
        SaveJob(*job, true, false);
        job->SetModified(false);
        return job;
    });
}

std::unique_ptr<Job> JobMapper::ReadJob(sqlite3x::sqlite3_reader& row)
{
    std::int64_t id = row.getint64(0);
    std::unique_ptr<Job> job = factory_.Create(row.getstring(1), id);
    job->SetName(row.getstring(2));
    job->SetTemplateUri(row.getstring(3));
    job->SetSourceListGuids(ParseSourceListGuids(row.getstring(4)));
    job->SetReturnPath(row.getstring(5));
    // A new job object starts active, so an inactive row needs the flag cleared explicitly.
    if (row.getint(6) != 0)
        job->SetFlags(Job::ActiveFlag);
    else
        job->ClearFlags(Job::ActiveFlag);
    StringList accounts;
    for (const std::string& account : GetJobOutAccountIds(id))
        accounts.Add(account);
    job->SetOutAccountIds(accounts);
    // Has to follow the last setter: an object left modified would write itself back to the
    // database when it ends, although it was only read.
    job->SetModified(false);
    return job;
}

// Returns null when the query finds no row. The job is built completely while the reader is still
// on its row, so it does not depend on the reader afterwards.
std::unique_ptr<Job> JobMapper::ReadFirstJob(BoundCommand& command)
{
    sqlite3x::sqlite3_reader reader = command->executereader();
    if (!reader.read())
        return nullptr;
    return ReadJob(reader);
}

std::unique_ptr<Job> JobMapper::FindJob(std::int64_t id)
{
    return Guarded([&] {
        BoundCommand command(*this, std::string(JobColumns) + "WHERE id = ? LIMIT 1;", id);
        return ReadFirstJob(command);
    });
}

std::unique_ptr<Job> JobMapper::FindJobByTemplateUri(const std::string& uri)
{
    return Guarded([&] {
        BoundCommand command(*this, std::string(JobColumns) + "WHERE template_uri = ? LIMIT 1;",
                             uri);
        return ReadFirstJob(command);
    });
}

bool JobMapper::JobExists(std::int64_t id)
{
    return Guarded([&] {
        BoundCommand command(*this, "SELECT 1 FROM jobs WHERE id = ? LIMIT 1;", id);
        return command->executereader().read();
    });
}

// One transaction: a kill -9 leaves the row and lines as they were, or both written.
void JobMapper::SaveJob(Job& job, bool fire, bool /*inside*/)
{
    Guarded([&] {
        ScopedTransaction transaction(*this);
        // Checked inside the transaction, whose write lock keeps others from deleting the job
        // before the update. Without the check the UPDATE would quietly change no row, and
        // SetJobOutAccounts would go on to work on lines of a job that is gone.
        if (!JobExists(job.GetId()))
            throw Exception("No such job.");
        ExecuteWithArgs("UPDATE jobs SET name = ?, template_uri = ?, source_list_guid = ?, "
                        "return_path = ?, is_active = ? WHERE id = ?;",
                        job.GetName(), job.GetTemplateUri(),
                        JoinSourceListGuids(job.GetSourceListGuids()), job.GetReturnPath(),
                        job.HasFlags(Job::ActiveFlag) ? 1 : 0, job.GetId());
        SetJobOutAccounts(job.GetId(), job.GetOutAccountIds());
        transaction.Commit();
    });
    // Outside the guarded part, so an exception from a listener is not given the mapper's error
    // text and does not undo the save.
    if (fire)
        FireJobChanged(job);
}

// One transaction: a kill -9 leaves the job whole or entirely gone. Enqueued marks of the
// deleted recipients go too: a later recipient may be given a deleted
// one's id, and must not be taken for enqueued.
void JobMapper::DeleteJob(std::int64_t id, bool /*inside*/)
{
    Guarded([&] {
        ScopedTransaction transaction(*this);
        LinesChanging();
        ExecuteWithArgs("DELETE FROM jobs WHERE id = ?;", id);
        std::vector<std::int64_t> lineIds;
        {
            // The ids are collected before the lines are deleted, since they are the only way to
            // the recipients. The block ends the reader before the table it reads is changed.
            BoundCommand command(*this, "SELECT id FROM lines WHERE job_id = ?;", id);
            sqlite3x::sqlite3_reader reader = command->executereader();
            while (reader.read())
                lineIds.push_back(reader.getint64(0));
        }
        ExecuteWithArgs("DELETE FROM lines WHERE job_id = ?;", id);
        for (std::int64_t lineId : lineIds) {
            // Must precede the deletion of the recipients: the subquery finds the marks through
            // rows that the next statement removes.
            ExecuteWithArgs("DELETE FROM enqueued_recipients WHERE recipient_id IN (SELECT id "
                            "FROM recipients WHERE line_id = ?);",
                            lineId);
            ExecuteWithArgs("DELETE FROM recipients WHERE line_id = ?;", lineId);
        }
        transaction.Commit();
    });
    // Fires for an id without a row too, as the deletes then simply match nothing.
    FireAfterCommit([this, id] { signals_.JobDeleted(id); });
}

std::vector<std::int64_t> JobMapper::GetAllJobIds()
{
    return Guarded([&] {
        BoundCommand command(*this, "SELECT id FROM jobs ORDER BY id;");
        sqlite3x::sqlite3_reader reader = command->executereader();
        std::vector<std::int64_t> ids;
        while (reader.read())
            ids.push_back(reader.getint64(0));
        return ids;
    });
}

// Works from a list of ids taken at the start and holds one job at a time, with no reader open
// during the call, so the function may change the database. Jobs it creates are not visited. A job
// it leaves modified saves itself at the end of its turn.
void JobMapper::ForEachJob(const JobFunction& function)
{
    for (std::int64_t id : GetAllJobIds()) {
        if (std::unique_ptr<Job> job = FindJob(id))
            function(*job);
    }
}

void JobMapper::NotifyJobChanged(const Job& job)
{
    signals_.JobChanged(job);
}

// Each job is read again, so listeners get its current row; ids deleted meanwhile are skipped.
void JobMapper::NotifyJobsChanged(const std::set<std::int64_t>& jobIds)
{
    for (std::int64_t id : jobIds) {
        if (std::unique_ptr<Job> job = FindJob(id))
            NotifyJobChanged(*job);
    }
}

// Inside a caller's transaction the object may be gone by the commit, so the job is read again.
void JobMapper::FireJobChanged(const Job& job)
{
    if (!GetConnection()->intransaction()) {
        signals_.JobChanged(job);
        return;
    }
    // Captures the id alone, not the reference. If the job was deleted later in the same
    // transaction, FindJob returns null and no JobChanged follows.
    FireAfterCommit([this, id = job.GetId()] {
        if (std::unique_ptr<Job> current = FindJob(id))
            signals_.JobChanged(*current);
    });
}

// Asks the calling thread's own connection, so a transaction on another thread does not delay the
// signal. What `fire` captures must outlive this call, as it may run only at the commit.
void JobMapper::FireAfterCommit(std::function<void()> fire)
{
    auto connection = GetConnection();
    if (connection->intransaction())
        connection->aftercommit(std::move(fire));
    else
        fire();
}

} // namespace JobDaemon
