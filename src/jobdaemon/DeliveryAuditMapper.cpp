#include "jobdaemon/DeliveryAuditMapper.h"

#include "jobdaemon/Exception.h"
#include "jobdaemon/LocalTime.h"
#include "utility/files/FileOperations.h"
#include "utility/log/Log.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>

namespace JobDaemon {

namespace {

const char* const ClosedText = "Delivery audit log is closed.";
const char* const ReadErrorText = "Error reading from delivery audit log.";

} // namespace

void DeliveryAuditMapper::Open(const std::filesystem::path& path)
{
    std::lock_guard mapLock(mapMutex_);
    records_.clear();
    std::lock_guard fileLock(fileMutex_);
    Close();
    path_ = path;
    damageReported_ = false;
    unsigned flags = FileMode::modeReadWrite | FileMode::modeCreate | FileMode::modeNoTruncate |
                     FileMode::shareExclusive | FileMode::typeBinary;
    if (!file_.Open(path, flags))
        throw Exception("Cannot open delivery audit file \"" + path.string() + "\".");
    try {
        for (DeliveryRecord& record : ReadAll())
            records_[record.jobId].push_back(std::move(record));
    } catch (...) {
        records_.clear();
        Close();
        throw;
    }
}

void DeliveryAuditMapper::Close()
{
    std::lock_guard mapLock(mapMutex_);
    std::lock_guard fileLock(fileMutex_);
    records_.clear();
    appendAt_.reset();
    try {
        file_.Close();
    } catch (const FileException& error) {
        // Every record was already written and flushed; a failing close loses nothing.
        WriteLog(LogLevel::Warning, "Closing the delivery audit file \"%s\" failed: %s",
                 path_.c_str(), error.what());
    }
}

void DeliveryAuditMapper::Delete()
{
    std::lock_guard mapLock(mapMutex_);
    std::lock_guard fileLock(fileMutex_);
    Close();
    if (!path_.empty() && !RetryDeleteFile(path_) && errno != ENOENT)
        throw Exception("Cannot delete delivery audit file \"" + path_.string() + "\".");
}

void DeliveryAuditMapper::RecordSent(std::int64_t recipientId, std::int64_t jobId)
{
    AppendRecord(recipientId, jobId, DeliveryRecord::Sent);
}

void DeliveryAuditMapper::RecordWillRetry(std::int64_t recipientId, std::int64_t jobId)
{
    AppendRecord(recipientId, jobId, DeliveryRecord::WillRetry);
}

void DeliveryAuditMapper::RecordGaveUp(std::int64_t recipientId, std::int64_t jobId)
{
    AppendRecord(recipientId, jobId, DeliveryRecord::GaveUp);
}

DeliveryAuditMapper::Records DeliveryAuditMapper::GetRecords(std::int64_t jobId)
{
    CheckOpen();
    std::lock_guard mapLock(mapMutex_);
    auto found = records_.find(jobId);
    return found == records_.end() ? Records{} : found->second;
}

std::int64_t DeliveryAuditMapper::GetHighestRecipientId()
{
    std::lock_guard mapLock(mapMutex_);
    std::int64_t highest = 0;
    for (const auto& [jobId, records] : records_) {
        for (const DeliveryRecord& record : records)
            highest = std::max(highest, record.recipientId);
    }
    return highest;
}

int DeliveryAuditMapper::CountSent(std::int64_t jobId)
{
    return CountRecords(jobId, DeliveryRecord::Sent);
}

int DeliveryAuditMapper::CountGaveUp(std::int64_t jobId)
{
    return CountRecords(jobId, DeliveryRecord::GaveUp);
}

int DeliveryAuditMapper::CountWillRetry(std::int64_t jobId)
{
    return CountRecords(jobId, DeliveryRecord::WillRetry);
}

// A kill -9 after `apply` has stored the results but before the file is cut to 0 leaves the
// records to be applied once more at the next start; applying a result again leaves the
// recipient where the first application put it, except that a retry is counted twice.
void DeliveryAuditMapper::ApplyAndClear(const std::function<void(const Records&)>& apply)
{
    std::lock_guard mapLock(mapMutex_);
    std::lock_guard fileLock(fileMutex_);
    CheckOpen();
    Records records = ReadAll();
    apply(records);
    // An empty journal needs no cut: the idle ticks would otherwise sync the file every time.
    if (!records.empty() || FileLength() > 0)
        CutOff(0);
    records_.clear();
}

void DeliveryAuditMapper::CheckOpen()
{
    std::lock_guard fileLock(fileMutex_);
    if (!file_.IsOpen())
        throw Exception(ClosedText);
}

void DeliveryAuditMapper::AppendRecord(std::int64_t recipientId, std::int64_t jobId,
                                       DeliveryRecord::State state)
{
    CheckOpen();
    std::lock_guard mapLock(mapMutex_);
    DeliveryRecord record{recipientId, jobId, NowToTheSecond(), state};
    records_[jobId].push_back(record);
    WriteRecord(record);
}

int DeliveryAuditMapper::CountRecords(std::int64_t jobId, DeliveryRecord::State state)
{
    Records records = GetRecords(jobId);
    return static_cast<int>(std::count_if(records.begin(), records.end(),
                                          [state](const auto& r) { return r.state == state; }));
}

// One write call of the whole record, then fsync. A kill -9 before the write returns leaves the
// journal without the record; after it, with the whole record. Power lost during the write can
// leave a torn last record, which the next reading cuts off. A failed write is undone, so that
// later records do not land behind a partial one.
void DeliveryAuditMapper::WriteRecord(const DeliveryRecord& record)
{
    std::lock_guard fileLock(fileMutex_);
    std::string bytes = EncodeDeliveryRecord(record);
    std::uint64_t end = 0;
    try {
        end = appendAt_ ? *appendAt_ : file_.SeekToEnd();
        appendAt_.reset(); // known again once the record is whole
        file_.Write(bytes.data(), bytes.size());
        file_.Flush();
        appendAt_ = end + bytes.size();
    } catch (const FileException& error) {
        try {
            file_.SetLength(end);
        } catch (const FileException&) {
            // The next reading finds the partial record and cuts it off there.
        }
        throw Exception(std::string("Error while writing to delivery audit log: ") + error.what());
    }
}

std::uint64_t DeliveryAuditMapper::FileLength()
{
    std::lock_guard fileLock(fileMutex_);
    try {
        return file_.GetLength();
    } catch (const FileException&) {
        throw Exception(ReadErrorText);
    }
}

std::string DeliveryAuditMapper::ReadBytes()
{
    std::lock_guard fileLock(fileMutex_);
    std::string bytes;
    appendAt_.reset();
    try {
        file_.SeekToBegin();
        bytes.resize(file_.GetLength());
        std::size_t got = 0;
        while (got < bytes.size()) {
            std::size_t part = file_.Read(bytes.data() + got, bytes.size() - got);
            if (part == 0)
                break;
            got += part;
        }
        bytes.resize(got);
    } catch (const FileException&) {
        throw Exception(ReadErrorText);
    }
    return bytes;
}

// Damaged bytes never cost the records after them: the reader goes on at the next sound record
// (marked and checked). Only when none follows is the file cut there; a write cut short at the
// end is the usual cause. Any damage other than a torn end is reported with a copy of the file.
DeliveryAuditMapper::Records DeliveryAuditMapper::ReadAll()
{
    std::lock_guard fileLock(fileMutex_);
    std::string bytes = ReadBytes();
    const std::string_view view(bytes);
    Records records;
    std::size_t offset = 0;
    bool sawMarked = false;
    while (offset < bytes.size()) {
        DecodedDeliveryRecord decoded = DecodeDeliveryRecord(view.substr(offset));
        // Plain records only come before the first marked one (older writers, then this one);
        // bytes that read as a plain record after it, or around the start of a sound one, are
        // damage.
        if (!decoded.marked &&
            (sawMarked || (decoded.length > 0 &&
                           FindNextSoundRecord(view, offset + 1, offset + decoded.length) !=
                               std::string_view::npos)))
            decoded.status = DecodedDeliveryRecord::BadCheck;
        sawMarked = sawMarked || decoded.marked;
        switch (decoded.status) {
        case DecodedDeliveryRecord::Whole:
            records.push_back(decoded.record);
            offset += decoded.length;
            continue;
        case DecodedDeliveryRecord::BadTime:
        case DecodedDeliveryRecord::UnknownState:
            WriteLog(LogLevel::Error,
                     "The delivery audit file \"%s\" holds a record at byte %zu with %s (recipient "
                     "%lld, job %lld); it is skipped.",
                     path_.c_str(), offset,
                     decoded.status == DecodedDeliveryRecord::BadTime ? "an unreadable time"
                                                                      : "an unknown state",
                     static_cast<long long>(decoded.record.recipientId),
                     static_cast<long long>(decoded.record.jobId));
            offset += decoded.length;
            continue;
        default:
            break;
        }
        std::size_t next = FindNextSoundRecord(view, offset + 1);
        if (next != std::string_view::npos) {
            ReportDamage(bytes, std::to_string(next - offset) + " damaged bytes from byte " +
                                    std::to_string(offset) +
                                    " on are skipped; reading goes on at the next sound record.");
            offset = next;
            continue;
        }
        if (decoded.status == DecodedDeliveryRecord::Incomplete)
            WriteLog(LogLevel::Warning,
                     "The delivery audit file \"%s\" ends in an incomplete record of %zu bytes "
                     "(a write cut short); the journal ends before it.",
                     path_.c_str(), bytes.size() - offset);
        else
            ReportDamage(bytes, "it is unreadable from byte " + std::to_string(offset) +
                                    " on; the last " + std::to_string(bytes.size() - offset) +
                                    " bytes are dropped.");
        CutOff(offset);
        break;
    }
    try {
        appendAt_ = file_.SeekToEnd(); // where later records go
    } catch (const FileException&) {
        throw Exception(ReadErrorText);
    }
    return records;
}

// Once for each damage: the journal is read at the open and again by the next apply.
void DeliveryAuditMapper::ReportDamage(const std::string& bytes, const std::string& what)
{
    if (damageReported_)
        return;
    damageReported_ = true;
    std::filesystem::path copy = KeepAside(bytes);
    if (copy.empty())
        WriteLog(LogLevel::Error,
                 "The delivery audit file \"%s\" is damaged: %s No copy of it could be kept.",
                 path_.c_str(), what.c_str());
    else
        WriteLog(LogLevel::Error,
                 "The delivery audit file \"%s\" is damaged: %s The file as it was is kept as "
                 "\"%s\".",
                 path_.c_str(), what.c_str(), copy.c_str());
}

// "<journal>.damaged", or "<journal>.damaged-2" and on when that exists; empty on failure.
std::filesystem::path DeliveryAuditMapper::KeepAside(const std::string& bytes) const
{
    std::filesystem::path copy = path_.string() + ".damaged";
    for (int number = 2; std::filesystem::exists(copy); ++number)
        copy = path_.string() + ".damaged-" + std::to_string(number);
    std::ofstream out(copy, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return out ? copy : std::filesystem::path();
}

// Cuts the journal to `length` bytes and makes that stick. A kill -9 before the cut leaves the
// longer file, which the next reading cuts again.
void DeliveryAuditMapper::CutOff(std::uint64_t length)
{
    std::lock_guard fileLock(fileMutex_);
    try {
        file_.SetLength(length);
        file_.Flush();
        appendAt_ = file_.SeekToEnd();
        if (length == 0)
            damageReported_ = false;
    } catch (const FileException& error) {
        throw Exception(std::string("Error while writing to delivery audit log: ") + error.what());
    }
}

} // namespace JobDaemon
