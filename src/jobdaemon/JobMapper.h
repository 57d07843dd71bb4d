// The data mapper of the jobs database ("jobs.db3"): every read and write of the tables jobs,
// lines, recipients and enqueued_recipients goes through it. It makes job objects through its
// factory, owns the delivery audit file beside the database and announces changes through the
// signal hub.
//
// A recipient's state is the line it sits on: each job has five lines per outgoing account, one
// per LineType, and saving a recipient moves it to the line that matches its state
// (GetLineType). Counts per state add up the lines' recipient counts, which the schema's
// triggers keep current, and never scan recipients.
//
// Errors: an SQLite error of any operation reaches the caller as Exception "JobMapper error
// (<database path>): <message>"; the mapper's own errors (Exception) and others pass unchanged,
// and a transaction the operation began is rolled back. Each write operation is one transaction
// ("begin immediate;"), joining the caller's when one is open on the thread; its signals fire
// once the data is committed, and not at all when it is rolled back.
//
// No lock of its own: each thread works on its own connection.
#pragma once

#include "engine/JobTemplateSource.h"
#include "jobdaemon/DeliveryAuditMapper.h"
#include "jobdaemon/Job.h"
#include "jobdaemon/JobFactory.h"
#include "jobdaemon/LineIdCache.h"
#include "jobdaemon/Recipient.h"
#include "jobdaemon/RecipientBuffer.h"
#include "jobdaemon/Signals.h"
#include "sqlite3x/SqliteDatabase.h"
#include "utility/text/StringList.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sqlite3x {
class sqlite3_reader;
}

namespace JobDaemon {

class BoundCommand;

class JobMapper : public SqliteDatabase {
public:
    enum LineType : int {
        PendingLine = 0,
        FailedLine = 1, // given up
        SentLine = 2,
        PriorityLine = 3,
        PendingRetryLine = 4,
    };
    // Every place that makes or moves all lines of a job and account takes them in this order.
    static const std::array<int, 5>& GetLineTypes();
    // Sent: 2; given up: 1; retry count above 0: 4; priority: 3; else 0. A recipient waiting for
    // a retry thereby loses its priority.
    static int GetLineType(const Recipient& recipient);

    using JobFunction = std::function<void(Job&)>;
    using RecipientFunction = Job::RecipientFunction;
    // Called once per unit of work of a bulk operation.
    using ProgressFunction = std::function<void()>;
    using RecipientUpdate = std::function<void(const Job&, Recipient&)>;
    // Addresses by the GUID of the list whose jobs they leave; the empty GUID means every job.
    using AddressesByList = std::map<std::string, std::vector<std::string>>;
    // Whether the address is a member of the list with the GUID.
    using MembershipTest =
        std::function<bool(const std::string& listGuid, const std::string& email)>;

    // Opens the file (Open).
    JobMapper(const std::filesystem::path& path, ITemplateSource& templateSource,
              Signals& signals);
    ~JobMapper() override;
    JobMapper(const JobMapper&) = delete;
    JobMapper& operator=(const JobMapper&) = delete;

    // Brings the file's schema up to date, opens the audit file ("<path>.audit") and fires Opened.
    // A file of a later version is refused.
    void Open(const std::filesystem::path& path);
    // Closes the audit file and every connection; the next use opens a new connection.
    void Close();
    // Deletes the database file and the audit file and fires AllJobsDeleted. The file has no
    // tables until the next Open.
    void DeleteAll();

    // Jobs. Objects returned are owned by the caller and are snapshots of their rows.
    std::int64_t InsertJob(const std::string& typeName, const std::string& name,
                           const std::string& templateUri, const StringList& outAccountIds,
                           const StringList& sourceListGuids, const std::string& returnPath,
                           bool active);
    // A new active job without accounts (it has the lines of the empty account id).
    std::unique_ptr<Job> CreateRegularJob(const std::string& name, const std::string& templateUri);
    std::unique_ptr<Job> CreateTemporaryJob(const std::string& name,
                                            const std::string& templateUri);
    std::unique_ptr<Job> FindJob(std::int64_t id);
    std::unique_ptr<Job> FindJobByTemplateUri(const std::string& uri);
    bool JobExists(std::int64_t id);
    // Writes the row and the lines; "No such job." when the row is gone. `inside`: the caller's
    // transaction is open (it is joined either way).
    void SaveJob(Job& job, bool fire, bool inside);
    // The row, its lines, its recipients and their enqueued marks.
    void DeleteJob(std::int64_t id, bool inside);
    std::vector<std::int64_t> GetAllJobIds();
    // Each job that still exists when its turn comes.
    void ForEachJob(const JobFunction& function);

    // Lines. The job's lines follow the new list of accounts (an empty list: the empty account
    // id), and every recipient ends on the line of its type of the new first account. The same
    // list in the same order changes nothing.
    void SetJobOutAccounts(std::int64_t jobId, const StringList& outAccountIds);
    // In the order of their first line.
    std::vector<std::string> GetJobOutAccountIds(std::int64_t jobId);
    void AddLines(std::int64_t jobId, const std::string& account);
    void DeleteLines(std::int64_t jobId, const std::string& account);
    void RenameOutAccount(std::int64_t jobId, const std::string& from, const std::string& to);
    // Every recipient of the job to the line of its type of `account`.
    void MoveRecipientsToOutAccount(std::int64_t jobId, const std::string& account);
    // The line's id; the SQLite layer's "nothing to read" (wrapped) when there is none.
    std::int64_t GetLineId(std::int64_t jobId, int type, const std::string& account);

    // Recipients. A new recipient (id -1) is inserted, a stored one written only when modified;
    // the value itself is not changed. Without a line of its account in the job it goes to the
    // job's first account; "Invalid recipient record: no corresponding job." or "... corresponding
    // job has no valid out_account_id." when neither exists.
    void SaveRecipient(bool inside, bool fire, const Recipient& recipient);
    // Every recipient of the buffer, in its order, in one transaction; no signal.
    void SaveRecipients(RecipientBuffer& buffer);
    std::unique_ptr<Recipient> FindRecipient(std::int64_t id);
    // In the order of their ids.
    std::vector<std::int64_t> GetRecipientIds(std::int64_t jobId);
    // Reads the job's recipients a page at a time in the order of their ids, so a job of any size
    // is streamed; the function may change the database.
    void ForEachRecipient(std::int64_t jobId, const RecipientFunction& function);
    // Exact comparison of the stored address.
    bool ContainsEmail(std::int64_t jobId, const std::string& email);

    int GetRecipientCount(std::int64_t jobId);
    // Given-up recipients count as unsent.
    bool HasUnsentRecipients(std::int64_t jobId);
    // These three add the results recorded in the audit file but not yet applied; a recipient
    // with a record counts where its record puts it.
    int GetSentCount(std::int64_t jobId);
    int GetFailedCount(std::int64_t jobId);
    int GetRetryCount(std::int64_t jobId);

    // Scheduling. The due recipients of active jobs on the account's pending lines (priority
    // only, plain pending only, or pending, priority and retry), not listed as enqueued, at most
    // `limit` (none when `limit` is not above 0), in a stable order: by line, due time, then id.
    std::vector<std::int64_t> GetEligibleRecipients(const std::string& account, int limit,
                                                    bool pending, bool priority);
    // SaveRecipients, and the ids taken off enqueued_recipients, in one transaction.
    void SaveRecipientsAndRelease(RecipientBuffer& buffer, const std::vector<std::int64_t>& ids);
    // The ids listed in enqueued_recipients, each with its recipient (null when it no longer
    // exists), all read in one transaction.
    std::map<std::int64_t, std::unique_ptr<Recipient>>
    FindEnqueuedRecipients(const std::set<std::int64_t>& ids);
    // Marking ids as enqueued also keeps them from new recipients (see ReserveRecipientIds).
    void SetEnqueued(const std::vector<std::int64_t>& ids, bool enqueued, bool clearFirst);
    void SetRecipientEnqueued(std::int64_t id, bool enqueued);
    // Ids up to `id` may still be named by a message in an outbox or a send result on its way,
    // also after their recipients were deleted: new recipients get higher ids, so no result is
    // ever booked onto a recipient it was not meant for. Raised by every enqueued mark this
    // process sets and, on Open, by the marks the file holds and the journalled results; never
    // lowered.
    void ReserveRecipientIds(std::int64_t id);

    // Bulk operations (JobMapperBulk.cpp). Each runs in one transaction of its own (the copies:
    // their recipient part) and announces the jobs it touched once it has committed.
    //
    // The jobs whose source_list_guid names the list, with their lines and recipients; progress
    // once per job.
    void DeleteJobsOfSourceList(const std::string& guid, const ProgressFunction& progress);
    // Every recipient of the job not on a sent line goes back to the plain pending line of the
    // first account, retry count 0, due now. Nothing for a job that does not exist.
    void ResendJob(std::int64_t jobId);
    // The given-up recipients of the first account alone go back to its pending line.
    void RetryLine(std::int64_t jobId);
    // The recipients with those addresses (exact text) that are not on a sent line leave the jobs
    // of the list, or every job for the empty GUID; progress once per address, except for a list
    // that no job names, where nothing happens. In a job made for other lists too, an address
    // that `isMember` finds in one of them stays: that list's mail is still theirs.
    void RemoveUnsentRecipients(const AddressesByList& addresses, const ProgressFunction& progress,
                                const MembershipTest& isMember = {});
    void RemoveUnsentRecipients(const std::string& address);
    // The list leaves a job it shares with other lists: the job's recipients with those addresses
    // (exact text) that are not on a sent line go, and the job names the list no more. The job
    // object is saved as it is, with the list taken out of its sources.
    void DetachListFromJob(Job& job, const std::string& guid,
                           const std::vector<std::string>& addresses);
    // Calls `update` for every recipient of the job (every job); a recipient it modified is saved
    // onto the line of its new state and its job id added to `changed`. UpdateAllRecipients
    // compacts the file afterwards.
    void UpdateRecipientsOfJob(const Job& job, const RecipientUpdate& update,
                               std::set<std::int64_t>& changed);
    void UpdateAllRecipients(const RecipientUpdate& update);
    // Every job that names the outgoing account `from` names `to` in its place (a job naming both
    // keeps one set of lines for `to`); the others are not written. All jobs or none.
    void ReplaceOutAccount(const std::string& from, const std::string& to);
    // A new recipient of the job with the values and state of the given one.
    void CopyRecipientInto(std::int64_t jobId, const Recipient& recipient,
                           const ProgressFunction& progress);
    // Adds every recipient of `source` (of any mapper) to `target`; JobChanged (target).
    void CopyRecipients(const ProgressFunction& progress, Job& source, Job& target);
    // A new job of the source's class and fields (saved first), with its recipients when asked.
    std::unique_ptr<Job> CopyJob(Job& source, bool withRecipients,
                                 const ProgressFunction& progress);
    // A job of another mapper: merged into this mapper's job of the same template URI (fields
    // taken over, recipients added), else copied whole.
    void ImportJob(Job& source, const ProgressFunction& progress);
    void ImportJobsFrom(JobMapper& other, const ProgressFunction& progress);
    // "%#<guid>#%": the LIKE pattern of a source_list_guid text that names the list.
    static std::string FormatGuidPattern(const std::string& guid);

    // JobChanged for the job; for each id whose job still exists.
    void NotifyJobChanged(const Job& job);
    void NotifyJobsChanged(const std::set<std::int64_t>& jobIds);

    // "" for no GUIDs, else "#a#b#"; and back, empty pieces dropped.
    static std::string JoinSourceListGuids(const StringList& guids);
    static StringList ParseSourceListGuids(const std::string& text);
    // The recipients joined with their lines; with columns "*" a row holds 0 id, 1 line_id,
    // 2 email, 3 name, 4 pm_variables, 5 next_retry_at, 6 retry_count, 7 out_account_id,
    // 8 job_id, 9 priority, 10 is_sent, 11 is_failed, 12 lid. No limit when `limit` is not above 0.
    static std::string FormatRecipientQuery(const std::string& columns, const std::string& where,
                                            int limit);

    Signals& GetSignals() { return signals_; }
    DeliveryAuditMapper& GetAuditMapper() { return audit_; }
    JobFactory& GetFactory() { return factory_; }

private:
    template <typename Body> decltype(auto) Guarded(Body&& body);
    // Rethrows the exception being handled, an SQLite error as the mapper's error text.
    [[noreturn]] void RethrowAsMapperError();
    std::string DatabasePathText();

    std::unique_ptr<Job> ReadJob(sqlite3x::sqlite3_reader& row);
    std::unique_ptr<Job> ReadFirstJob(BoundCommand& command);
    std::unique_ptr<Job> CreateJob(const char* typeName, const std::string& name,
                                   const std::string& templateUri);
    std::unique_ptr<Recipient> ReadRecipient(sqlite3x::sqlite3_reader& row);
    std::optional<std::int64_t> FindLineId(std::int64_t jobId, int type,
                                           const std::string& account);
    std::int64_t ResolveLineId(const Recipient& recipient);
    bool WriteRecipient(const Recipient& recipient);
    int SumRecipientCounts(std::int64_t jobId, const char* condition, int type);
    int CountWithRecordedDeliveries(std::int64_t jobId, int lineType,
                                    DeliveryRecord::State recordedState);
    int CountRecipientsOnLines(const std::set<std::int64_t>& ids, std::int64_t jobId, int type);
    void ReserveEnqueuedRecipientIds();
    std::vector<std::int64_t> ReadIds(BoundCommand& command);
    // In one transaction: `reset` (job, now as stored, the pending line of the job's first
    // account) moves recipients of the job there; JobChanged once committed. Nothing for a job
    // that does not exist.
    using RecipientReset =
        std::function<void(const Job& job, const std::string& now, std::int64_t pendingLine)>;
    void ResetRecipients(std::int64_t jobId, const RecipientReset& reset);
    void RemoveUnsentOfList(const std::string& guid, const std::vector<std::string>& addresses,
                            const ProgressFunction& progress, const MembershipTest& isMember);
    // The unsent recipients with those addresses leave the job, but those that are members of
    // one of its lists other than `guid`; within the caller's transaction.
    void RemoveUnsentOfSharedJob(std::int64_t jobId, const StringList& sources,
                                 const std::string& guid, const std::vector<std::string>& addresses,
                                 const MembershipTest& isMember);
    void RemoveUnsentEverywhere(const std::vector<std::string>& addresses,
                                const ProgressFunction& progress);

    // The job's lines are about to change: the cached line ids go now and once more when the
    // transaction ends.
    void LinesChanging();
    // Runs `fire` at once outside a transaction, else once the transaction commits.
    void FireAfterCommit(std::function<void()> fire);
    void FireJobChanged(const Job& job);

    JobFactory factory_;
    Signals& signals_;
    DeliveryAuditMapper audit_;
    LineIdCache lineIds_;
    std::mutex pathMutex_; // guards path_
    std::filesystem::path path_;
    std::atomic<std::int64_t> reservedRecipientId_{0};
};

} // namespace JobDaemon

namespace JobDaemon {

template <typename Body> decltype(auto) JobMapper::Guarded(Body&& body)
{
    try {
        return body();
    } catch (...) {
        RethrowAsMapperError();
    }
}

} // namespace JobDaemon
