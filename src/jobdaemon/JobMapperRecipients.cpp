// The recipients of the jobs: saving onto the line of their state, reading, counting and the
// selection of due recipients for the scheduler.
#include "jobdaemon/JobMapper.h"

#include "jobdaemon/BoundCommand.h"
#include "jobdaemon/Exception.h"
#include "jobdaemon/LocalTime.h"
#include "sqlite3x/Sqlite3ReadTransaction.h"
#include "sqlite3x/Sqlite3Reader.h"
#include "utility/time/TimeFormat.h"

#include <boost/format.hpp>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>

namespace JobDaemon {

namespace {

// Recipients handed to ForEachRecipient's function per read.
constexpr int RecipientPageSize = 500;

// The columns of FormatRecipientQuery ("*"), for the paged read that walks the recipients by id.
const char* const RecipientPageQuery =
    "SELECT recipients.id, recipients.line_id, recipients.email, recipients.name, "
    "recipients.pm_variables, recipients.next_retry_at, recipients.retry_count, "
    "lines.out_account_id, lines.job_id, lines.type == 3, lines.type == 2, lines.type == 1, "
    "lines.id FROM recipients CROSS JOIN lines ON lines.id = recipients.line_id WHERE "
    "recipients.id > ? AND lines.job_id = ? ORDER BY recipients.id LIMIT ?;";

// The due recipients of active jobs on the account's lines of the given types. Ordered as the
// index on (line_id, next_retry_at, id) runs, so no due recipient beyond the limit is read.
std::string EligibleQuery(const char* typePlaceholders)
{
    return std::string("SELECT id FROM recipients WHERE line_id IN (SELECT id FROM lines WHERE "
                       "job_id IN (SELECT id FROM jobs WHERE is_active = 1) AND type IN (") +
           typePlaceholders +
           ") AND out_account_id = ?) AND next_retry_at <= ? AND id NOT IN (SELECT recipient_id "
           "FROM enqueued_recipients) ORDER BY line_id, next_retry_at, id LIMIT ?;";
}

// The stored form of a next retry time: not set or +infinity is stored as now, so the column
// always holds a concrete time; a given-up recipient is known by its line alone.
std::string NextRetryText(const boost::posix_time::ptime& time)
{
    return FormatTimeDefault(time.is_special() ? NowToTheSecond() : time);
}

} // namespace

int JobMapper::GetLineType(const Recipient& recipient)
{
    if (recipient.IsSent())
        return SentLine;
    if (recipient.IsGivenUp())
        return FailedLine;
    if (recipient.GetRetryCount() > 0)
        return PendingRetryLine;
    if (recipient.IsPriority())
        return PriorityLine;
    return PendingLine;
}

std::string JobMapper::FormatRecipientQuery(const std::string& columns, const std::string& where,
                                            int limit)
{
    return (boost::format("SELECT %1% FROM recipients LEFT JOIN (SELECT out_account_id, job_id, "
                          "type == %2% AS priority, type == %3% AS is_sent, type == %4% AS "
                          "is_failed, id AS lid FROM lines) ON (lid = recipients.line_id) %5% "
                          "%6%;") %
            columns % int(PriorityLine) % int(SentLine) % int(FailedLine) %
            (where.empty() ? std::string() : "WHERE " + where) %
            (limit > 0 ? "LIMIT " + std::to_string(limit) : std::string()))
        .str();
}

std::unique_ptr<Recipient> JobMapper::ReadRecipient(sqlite3x::sqlite3_reader& row)
{
    boost::posix_time::ptime nextRetry = row.getint(11) != 0
                                             ? boost::posix_time::ptime(boost::posix_time::pos_infin)
                                             : ParseTime(row.getstring(5));
    return std::make_unique<Recipient>(row.getint64(0), row.getint64(8), row.getstring(2),
                                       row.getstring(3), row.getstring(4), row.getint(10) != 0,
                                       row.getstring(7), nextRetry, row.getint(6),
                                       row.getint(9) != 0, this);
}

std::int64_t JobMapper::ResolveLineId(const Recipient& recipient)
{
    int type = GetLineType(recipient);
    std::int64_t jobId = recipient.GetJobId();
    if (std::optional<std::int64_t> lineId = FindLineId(jobId, type, recipient.GetOutAccountId()))
        return *lineId;
    std::unique_ptr<Job> job = FindJob(jobId);
    if (!job)
        throw Exception("Invalid recipient record: no corresponding job.");
    if (std::optional<std::int64_t> lineId = FindLineId(jobId, type, job->GetFirstOutAccountId()))
        return *lineId;
    throw Exception("Invalid recipient record: corresponding job has no valid out_account_id.");
}

// The triggers move the recipient's count from its old line to its new one. Without an explicit
// id SQLite would give a new row the id after the highest one left, which may be a deleted
// recipient's whose message is still out; the reservation keeps such ids.
bool JobMapper::WriteRecipient(const Recipient& recipient)
{
    if (recipient.GetId() == -1) {
        ExecuteWithArgs("INSERT INTO recipients (id, email, name, pm_variables, next_retry_at, "
                        "retry_count, line_id) VALUES (max(ifnull((SELECT max(id) FROM "
                        "recipients), 0), ?) + 1, ?, ?, ?, ?, ?, ?);",
                        reservedRecipientId_.load(), recipient.GetEmail(), recipient.GetName(),
                        recipient.GetPmVariables(), NextRetryText(recipient.GetNextRetryTime()),
                        recipient.GetRetryCount(), ResolveLineId(recipient));
        return true;
    }
    if (!recipient.IsModified())
        return false;
    ExecuteWithArgs("UPDATE recipients SET email = ?, name = ?, pm_variables = ?, next_retry_at = "
                    "?, retry_count = ?, line_id = ? WHERE id = ?;",
                    recipient.GetEmail(), recipient.GetName(), recipient.GetPmVariables(),
                    NextRetryText(recipient.GetNextRetryTime()), recipient.GetRetryCount(),
                    ResolveLineId(recipient), recipient.GetId());
    return true;
}

// One transaction: a kill -9 leaves the recipient as it was, counts included.
void JobMapper::SaveRecipient(bool /*inside*/, bool fire, const Recipient& recipient)
{
    bool written = Guarded([&] {
        ScopedTransaction transaction(*this);
        bool changed = WriteRecipient(recipient);
        transaction.Commit();
        return changed;
    });
    if (!written || !fire)
        return;
    if (std::unique_ptr<Job> job = FindJob(recipient.GetJobId()))
        FireJobChanged(*job);
}

// One transaction for the whole buffer: a kill -9 leaves none or all of its recipients written.
void JobMapper::SaveRecipients(RecipientBuffer& buffer)
{
    Guarded([&] {
        ScopedTransaction transaction(*this);
        buffer.ForEach([&](Recipient& recipient) { WriteRecipient(recipient); });
        transaction.Commit();
    });
}

std::unique_ptr<Recipient> JobMapper::FindRecipient(std::int64_t id)
{
    return Guarded([&]() -> std::unique_ptr<Recipient> {
        static const std::string query = FormatRecipientQuery("*", "id = ?", 1);
        BoundCommand command(*this, query, id);
        sqlite3x::sqlite3_reader reader = command->executereader();
        if (!reader.read())
            return nullptr;
        return ReadRecipient(reader);
    });
}

std::vector<std::int64_t> JobMapper::GetRecipientIds(std::int64_t jobId)
{
    return Guarded([&] {
        BoundCommand command(*this,
                             "SELECT id FROM recipients WHERE line_id IN (SELECT id FROM lines "
                             "WHERE job_id = ?) ORDER BY id;",
                             jobId);
        sqlite3x::sqlite3_reader reader = command->executereader();
        std::vector<std::int64_t> ids;
        while (reader.read())
            ids.push_back(reader.getint64(0));
        return ids;
    });
}

// Each page is read completely before the function sees its recipients, so the function may
// write; the next page starts after the last id handed out.
void JobMapper::ForEachRecipient(std::int64_t jobId, const RecipientFunction& function)
{
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        std::vector<std::unique_ptr<Recipient>> page = Guarded([&] {
            BoundCommand command(*this, RecipientPageQuery, after, jobId, RecipientPageSize);
            sqlite3x::sqlite3_reader reader = command->executereader();
            std::vector<std::unique_ptr<Recipient>> recipients;
            while (reader.read())
                recipients.push_back(ReadRecipient(reader));
            return recipients;
        });
        for (std::unique_ptr<Recipient>& recipient : page)
            function(*recipient);
        if (page.size() < static_cast<std::size_t>(RecipientPageSize))
            return;
        after = page.back()->GetId();
    }
}

bool JobMapper::ContainsEmail(std::int64_t jobId, const std::string& email)
{
    return Guarded([&] {
        BoundCommand command(*this, FormatRecipientQuery("1", "email = ? AND job_id = ?", 1),
                             email, jobId);
        return command->executereader().read();
    });
}

int JobMapper::SumRecipientCounts(std::int64_t jobId, const char* condition, int type)
{
    return Guarded([&] {
        BoundCommand command(*this,
                             std::string("SELECT SUM(recipient_count) FROM lines WHERE job_id = ? "
                                         "AND ") +
                                 condition + ";",
                             jobId, type);
        return command->executeint();
    });
}

int JobMapper::GetRecipientCount(std::int64_t jobId)
{
    return Guarded([&] {
        BoundCommand command(*this, "SELECT SUM(recipient_count) FROM lines WHERE job_id = ?;",
                             jobId);
        return command->executeint();
    });
}

bool JobMapper::HasUnsentRecipients(std::int64_t jobId)
{
    return SumRecipientCounts(jobId, "type != ?", SentLine) > 0;
}

int JobMapper::GetSentCount(std::int64_t jobId)
{
    return CountWithRecordedDeliveries(jobId, SentLine, DeliveryRecord::Sent);
}

int JobMapper::GetFailedCount(std::int64_t jobId)
{
    return CountWithRecordedDeliveries(jobId, FailedLine, DeliveryRecord::GaveUp);
}

int JobMapper::GetRetryCount(std::int64_t jobId)
{
    return CountWithRecordedDeliveries(jobId, PendingRetryLine, DeliveryRecord::WillRetry);
}

// The line's count, less the recipients on it that have a journalled result, plus the recipients
// whose last journalled result puts them on that line. The journal is read once: a tick may apply
// and clear it meanwhile, and a recipient then counts on its new line or by its record, never by
// both. Both database reads see one state of the file (a read transaction): a count does not wait
// for the writers' turn, which a sending thread starved of CPU may hold for seconds.
int JobMapper::CountWithRecordedDeliveries(std::int64_t jobId, int lineType,
                                           DeliveryRecord::State recordedState)
{
    std::map<std::int64_t, std::int32_t> lastState;
    for (const DeliveryRecord& record : audit_.GetRecords(jobId))
        lastState[record.recipientId] = record.state;
    std::set<std::int64_t> recorded;
    int endingOnLine = 0;
    for (const auto& [recipientId, state] : lastState) {
        recorded.insert(recipientId);
        endingOnLine += state == recordedState ? 1 : 0;
    }
    return Guarded([&] {
        const std::shared_ptr<sqlite3x::sqlite3_connection> connection = GetConnection();
        sqlite3x::sqlite3_read_transaction snapshot(*connection);
        int alreadyOnLine = CountRecipientsOnLines(recorded, jobId, lineType);
        int onLine = SumRecipientCounts(jobId, "type == ?", lineType);
        return endingOnLine + onLine - alreadyOnLine;
    });
}

int JobMapper::CountRecipientsOnLines(const std::set<std::int64_t>& ids, std::int64_t jobId,
                                      int type)
{
    int count = 0;
    for (std::int64_t id : ids) {
        BoundCommand command(*this,
                             "SELECT count(*) FROM recipients WHERE id = ? AND line_id IN (SELECT "
                             "id FROM lines WHERE job_id = ? AND type = ?);",
                             id, jobId, type);
        count += command->executeint();
    }
    return count;
}

std::vector<std::int64_t> JobMapper::GetEligibleRecipients(const std::string& account, int limit,
                                                           bool pending, bool priority)
{
    if (limit <= 0)
        return {};
    return Guarded([&] {
        std::string now = FormatTimeDefault(NowToTheSecond());
        auto read = [&](BoundCommand& command) {
            sqlite3x::sqlite3_reader reader = command->executereader();
            std::vector<std::int64_t> ids;
            while (reader.read())
                ids.push_back(reader.getint64(0));
            return ids;
        };
        if (priority || pending) {
            BoundCommand command(*this, EligibleQuery("?"), priority ? int(PriorityLine)
                                                                     : int(PendingLine),
                                 account, now, limit);
            return read(command);
        }
        BoundCommand command(*this, EligibleQuery("?, ?, ?"), int(PendingLine), int(PriorityLine),
                             int(PendingRetryLine), account, now, limit);
        return read(command);
    });
}

// One transaction: a kill -9 leaves the marks as they were before the call.
void JobMapper::SetEnqueued(const std::vector<std::int64_t>& ids, bool enqueued, bool clearFirst)
{
    if (ids.empty() && !clearFirst)
        return;
    if (enqueued && !ids.empty())
        ReserveRecipientIds(*std::max_element(ids.begin(), ids.end()));
    Guarded([&] {
        ScopedTransaction transaction(*this);
        if (clearFirst)
            Execute("DELETE FROM enqueued_recipients;");
        for (std::int64_t id : ids)
            SetRecipientEnqueued(id, enqueued);
        transaction.Commit();
    });
}

// One transaction: a kill -9 leaves the results either applied with the marks released, or
// neither.
void JobMapper::SaveRecipientsAndRelease(RecipientBuffer& buffer,
                                         const std::vector<std::int64_t>& ids)
{
    if (buffer.IsEmpty() && ids.empty())
        return;
    Guarded([&] {
        ScopedTransaction transaction(*this);
        SaveRecipients(buffer);
        SetEnqueued(ids, false, false);
        transaction.Commit();
    });
}

// One transaction for all of them: outside one, every statement would lock the file and check
// its journal anew.
std::map<std::int64_t, std::unique_ptr<Recipient>>
JobMapper::FindEnqueuedRecipients(const std::set<std::int64_t>& ids)
{
    return Guarded([&] {
        std::map<std::int64_t, std::unique_ptr<Recipient>> listed;
        if (ids.empty())
            return listed;
        ScopedTransaction snapshot(*this);
        for (std::int64_t id : ids) {
            BoundCommand command(
                *this, "SELECT 1 FROM enqueued_recipients WHERE recipient_id = ? LIMIT 1;", id);
            if (command->executereader().read())
                listed.emplace(id, FindRecipient(id));
        }
        return listed;
    });
}

// A recipient is marked once, however often it is set.
void JobMapper::SetRecipientEnqueued(std::int64_t id, bool enqueued)
{
    Guarded([&] {
        if (enqueued)
            ExecuteWithArgs("INSERT INTO enqueued_recipients (recipient_id) SELECT ? WHERE NOT "
                            "EXISTS (SELECT 1 FROM enqueued_recipients WHERE recipient_id = ?);",
                            id, id);
        else
            ExecuteWithArgs("DELETE FROM enqueued_recipients WHERE recipient_id = ?;", id);
    });
}

void JobMapper::ReserveRecipientIds(std::int64_t id)
{
    std::int64_t reserved = reservedRecipientId_.load();
    while (id > reserved && !reservedRecipientId_.compare_exchange_weak(reserved, id)) {
    }
}

// The marks a previous run left name the recipients whose messages may still be out.
void JobMapper::ReserveEnqueuedRecipientIds()
{
    Guarded([&] {
        BoundCommand command(*this,
                             "SELECT ifnull(max(recipient_id), 0) FROM enqueued_recipients;");
        ReserveRecipientIds(command->executeint64());
    });
}

} // namespace JobDaemon
