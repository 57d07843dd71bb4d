/*
 * Keeps a run of consecutive table records in memory, so that a scan in order needs few file
 * reads. Record answers from the window or refills it; the window counts only while the epoch
 * stored with it equals the current one. Wrote and HoldWritten put a writer's bytes into the
 * window together with the epoch passed to them, such as the one NoteRecordWrite returns.
 */
#include "datalayer/RecordWindow.h"

#include "datalayer/TableChangeEpoch.h"

#include <algorithm>
#include <cstring>

namespace DataLayer {

namespace {
constexpr std::size_t maxWindowBytes = 64 * 1024;
}

void RecordWindow::Reset(std::int64_t headerLength, int recordLength)
{
    headerLength_ = headerLength;
    recordLength_ = static_cast<std::size_t>(std::max(recordLength, 0));
    bytes_.clear();
    Drop();
}

void RecordWindow::Follow(FileRecordWrites fileWrites)
{
    fileWrites_ = std::move(fileWrites);
    Drop();
}

// Both counts only grow, so their sum stays the same exactly while neither moves.
std::uint64_t RecordWindow::CurrentEpoch() const
{
    return CurrentTableEpoch() + (fileWrites_ ? fileWrites_->load() : 0);
}

std::uint64_t RecordWindow::NoteRecordWrite()
{
    // With a counter of its own, a write makes stale only the windows that follow that counter;
    // without one, the table epoch moves for all windows.
    if (fileWrites_)
        fileWrites_->fetch_add(1);
    else
        AdvanceTableEpoch();
    return CurrentEpoch();
}

void RecordWindow::Drop()
{
    // The buffer itself stays allocated for the next fill.
    count_ = 0;
    length_ = 0;
}

bool RecordWindow::Holds(int index) const
{
    return count_ > 0 && index >= first_ && index - first_ < count_ &&
           epoch_ == CurrentEpoch();
}

std::size_t RecordWindow::RecordStart(int index) const
{
    return static_cast<std::size_t>(index - first_) * recordLength_;
}

int RecordWindow::RecordsToRead(int index) const
{
    // Only a read right behind a valid window doubles it: after record 10 alone come 11 and 12,
    // then 13 to 16. A jump or a stale window starts again at one record.
    bool scanningOn = count_ > 0 && epoch_ == CurrentEpoch() && index == first_ + count_;
    if (!scanningOn || recordLength_ == 0)
        return 1;
    // Records of 1000 bytes stop at 65 per window; one larger than the limit is still read whole.
    std::size_t most = std::max<std::size_t>(1, maxWindowBytes / recordLength_);
    return static_cast<int>(std::min(static_cast<std::size_t>(count_) * 2, most));
}

const char* RecordWindow::Record(const DataFile& file, int index, std::size_t& available)
{
    if (!Holds(index)) {
        int records = RecordsToRead(index);
        std::size_t wanted = static_cast<std::size_t>(records) * recordLength_;
        if (bytes_.size() < wanted)
            bytes_.resize(wanted);
        std::size_t got = 0;
        if (index >= 0) {
            std::int64_t offset = headerLength_ + std::int64_t{index} * std::int64_t(recordLength_);
            got = file.ReadAt(offset, bytes_.data(), wanted);
        }
        // The buffer is reused, so what the file did not supply is zeroed rather than left with
        // older records.
        std::fill(bytes_.begin() + std::ptrdiff_t(got), bytes_.begin() + std::ptrdiff_t(wanted), 0);
        first_ = index;
        count_ = records;
        length_ = got;
        epoch_ = CurrentEpoch();
    }
    std::size_t start = RecordStart(index);
    // With records of 100 bytes and 250 bytes read, the third has 50 available and the fourth 0.
    // The returned pointer lasts until the next refill, which may move or overwrite the buffer.
    available = length_ > start ? std::min(length_ - start, recordLength_) : 0;
    return bytes_.data() + start;
}

// The record must already lie in the window and the bytes within that record; neither is checked
// here.
void RecordWindow::Wrote(int index, int offset, const void* data, std::size_t count,
                         std::uint64_t epoch)
{
    std::size_t at = RecordStart(index) + static_cast<std::size_t>(offset);
    std::memcpy(bytes_.data() + at, data, count);
    length_ = std::max(length_, at + count);
    epoch_ = epoch;
}

void RecordWindow::HoldWritten(int index, std::span<const char> record, std::uint64_t epoch)
{
    if (bytes_.size() < record.size())
        bytes_.resize(record.size());
    std::copy(record.begin(), record.end(), bytes_.begin());
    first_ = index;
    count_ = 1;
    length_ = record.size();
    epoch_ = epoch;
}

} // namespace DataLayer
