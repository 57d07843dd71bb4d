// The delivery audit file: a journal of send results next to the jobs database ("jobs.db3.audit"
// beside "jobs.db3"). Send results arrive on the sending threads at any time; each is appended
// here and kept in memory per job instead of being written into the database at once. The
// scheduler's tick applies all journalled results to the recipients and then empties the file;
// between ticks the job counts add the in-memory records. After a crash the journal is read again
// on open and applied by the first tick.
//
// A damaged journal never blocks the job store and never loses the results after the damage:
// a torn last record (power lost mid-write) ends the journal with a warning and is cut off;
// damaged bytes in the middle are skipped up to the next sound record (records carry a mark and
// a check), with an error line and a copy of the file kept beside it; a record with an unknown
// state or an unreadable time is skipped with an error line. Journals written before records
// had a mark and a check are still read; damage in such a journal ends it, again with a copy.
//
// Thread-safe. Two recursive locks, always taken in this order: the map lock, then the file lock.
#pragma once

#include "jobdaemon/DeliveryRecord.h"
#include "utility/files/PosixFile.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace JobDaemon {

class DeliveryAuditMapper {
public:
    using DeliveryRecord = JobDaemon::DeliveryRecord;
    using Records = std::vector<DeliveryRecord>;

    DeliveryAuditMapper() = default;
    DeliveryAuditMapper(const DeliveryAuditMapper&) = delete;
    DeliveryAuditMapper& operator=(const DeliveryAuditMapper&) = delete;

    // Opens (creating when missing, never truncating) the file for this holder alone and loads
    // its records into memory without applying them. "Cannot open delivery audit file "<path>"."
    // when the file cannot be opened or another holder has it open.
    void Open(const std::filesystem::path& path);
    // Closes the file (nothing when closed) and forgets the records in memory.
    void Close();
    // Closes and deletes the file, then forgets the records in memory. Raises when the file
    // stays on disk: its records would otherwise reach a new database's recipients.
    void Delete();

    // Journals one result, stamped with the current local time, and keeps it in memory.
    void RecordSent(std::int64_t recipientId, std::int64_t jobId);
    void RecordWillRetry(std::int64_t recipientId, std::int64_t jobId);
    void RecordGaveUp(std::int64_t recipientId, std::int64_t jobId);

    // The job's results since the last ApplyAndClear, in the order they were recorded.
    Records GetRecords(std::int64_t jobId);
    // The highest recipient id of the results since the last ApplyAndClear; 0 without any.
    std::int64_t GetHighestRecipientId();
    int CountSent(std::int64_t jobId);
    int CountGaveUp(std::int64_t jobId);
    int CountWillRetry(std::int64_t jobId);

    // Hands every journalled result, in file order, to `apply`, then empties the file and the
    // memory. When `apply` raises, both keep their records and the exception passes on.
    void ApplyAndClear(const std::function<void(const Records&)>& apply);

    // "Delivery audit log is closed." when no file is open.
    void CheckOpen();

private:
    void AppendRecord(std::int64_t recipientId, std::int64_t jobId, DeliveryRecord::State state);
    int CountRecords(std::int64_t jobId, DeliveryRecord::State state);
    void WriteRecord(const DeliveryRecord& record);
    std::uint64_t FileLength();
    std::string ReadBytes();
    Records ReadAll();
    void CutOff(std::uint64_t length);
    void ReportDamage(const std::string& bytes, const std::string& what);
    std::filesystem::path KeepAside(const std::string& bytes) const;

    std::recursive_mutex mapMutex_;           // guards records_
    std::map<std::int64_t, Records> records_; // by job id
    std::recursive_mutex fileMutex_;          // guards path_ and file_
    std::filesystem::path path_;
    PosixFile file_;
    // The journal's end while the file position is known to be there: a record needs no seek.
    std::optional<std::uint64_t> appendAt_;
    bool damageReported_ = false; // since the file was last emptied
};

} // namespace JobDaemon
