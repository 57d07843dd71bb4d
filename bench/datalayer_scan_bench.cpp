// links: pursuivo_datalayer
// Whole-table scans of a 100,000-record action log: every live record's address and source, as
// the reports and the engine read them, through the record array (with one hold of the store
// mutex around the scan, and with the mutex taken per call) and through the table itself; and
// the pack of a log with every tenth record deleted.
#include "datalayer/CSSArray.h"
#include "datalayer/CSSItem.h"
#include "datalayer/CSTable.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

using namespace DataLayer;
namespace fs = std::filesystem;

namespace {

// The log is built once, on the first call of Log(), and the three scans read that same file, each
// through an object constructed before its timed loop. Every scan gives ScanLiveRecords a reader
// that returns 0 for a deleted record and otherwise the combined length of columns 1 and 3, so the
// scans differ only in access path and locking. The pack changes its table, so each iteration gets
// a fresh copy beside the log.
constexpr int recordCount = 100000;

class CLogRecord : public CSSItem {
public:
    using CSSItem::CSSItem;
    // Callers get a bare pointer with no count, so the array is static to outlive the call and its
    // last row, with column type 0, marks the end.
    static const ColumnDescriptor* GetColumnDescriptors()
    {
        static const ColumnDescriptor columns[] = {{columnText, 128, 1792, ""},
                                                   {columnText, 40, 1792, ""},
                                                   {columnText, 256, 1792, ""},
                                                   {columnText, 50, 1792, ""},
                                                   {0, 0, 0, ""}};
        return columns;
    }
    void Reset() {}
};

// A scratch data folder (for the lock files) holding the log, made once per run.
struct ScratchLog {
    fs::path folder;
    fs::path path;

    ScratchLog()
    {
        // mkdtemp writes the final name over the X's in place, so the pattern has to be a
        // modifiable string.
        std::string pattern = (fs::temp_directory_path() / "pursuivo-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        // Set before the table is opened, because the lock files go into this folder.
        setenv("PURSUIVO_DATA_DIR", folder.c_str(), 1);
        path = folder / "1.ACL";
        CSTable table;
        if (!table.Open(path, CLogRecord::GetColumnDescriptors(), false, true))
            std::abort();
        // Record 0 and every tenth after it are marked deleted: 10,000 of the 100,000, which
        // leaves 90,000 live.
        for (int i = 0; i < recordCount; ++i) {
            table.AppendRecord();
            table.SetField(1, "member" + std::to_string(i) + "@example.com");
            table.SetField(2, std::to_string(1700000000 + i));
            table.SetField(3, "Follow-up: Welcome");
            table.SetField(4, std::to_string(i % 5));
            if (i % 10 == 0)
                table.MarkDeleted();
        }
    }
    ~ScratchLog()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the program.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

const ScratchLog& Log()
{
    // Each benchmark calls Log() before its loop, so making the file is never part of a measured
    // time.
    static ScratchLog log;
    return log;
}

// The summed byte count gives every read a result that is used, so the compiler cannot drop the
// reads.
template <typename Read> std::size_t ScanLiveRecords(int count, Read&& read)
{
    std::size_t bytes = 0;
    for (int i = 0; i < count; ++i)
        bytes += read(i);
    return bytes;
}

void BM_ScanRecordArrayUnderOneLock(benchmark::State& state)
{
    CSSArray<CLogRecord> log(Log().path, true, nullptr);
    for (auto _ : state) {
        // Taken before the count and held to the end of the iteration, so count and records belong
        // to one state of the array.
        std::lock_guard lock(log.GetMutex());
        int count = log.GetCount();
        benchmark::DoNotOptimize(ScanLiveRecords(count, [&](int i) -> std::size_t {
            CLogRecord record = log.GetAt(i);
            if (record.IsDeleted())
                return 0;
            return record.GetField(1).size() + record.GetField(3).size();
        }));
    }
    // Deleted records count as items too: the rate is per record visited, not per live record.
    state.SetItemsProcessed(state.iterations() * recordCount);
}
BENCHMARK(BM_ScanRecordArrayUnderOneLock)->Unit(benchmark::kMillisecond);

void BM_ScanRecordArrayLockPerCall(benchmark::State& state)
{
    CSSArray<CLogRecord> log(Log().path, true, nullptr);
    for (auto _ : state) {
        int count = log.GetCount();
        benchmark::DoNotOptimize(ScanLiveRecords(count, [&](int i) -> std::size_t {
            CLogRecord record = log.GetAt(i);
            if (record.IsDeleted())
                return 0;
            return record.GetField(1).size() + record.GetField(3).size();
        }));
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}
BENCHMARK(BM_ScanRecordArrayLockPerCall)->Unit(benchmark::kMillisecond);

void BM_ScanTableDirect(benchmark::State& state)
{
    CSTable table;
    if (!table.Open(Log().path, CLogRecord::GetColumnDescriptors(), true, false))
        std::abort();
    for (auto _ : state) {
        int count = table.GetRecordCount();
        benchmark::DoNotOptimize(ScanLiveRecords(count, [&](int i) -> std::size_t {
            // GoTo sets the table's current record, which IsDeleted and GetField then read, so it
            // has to come first.
            table.GoTo(i);
            if (table.IsDeleted())
                return 0;
            return table.GetField(1).size() + table.GetField(3).size();
        }));
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}
BENCHMARK(BM_ScanTableDirect)->Unit(benchmark::kMillisecond);

void BM_PackTenthDeleted(benchmark::State& state)
{
    fs::path copy = Log().folder / "2.ACL";
    for (auto _ : state) {
        // Copying and opening stay outside the measured time; the table's destructor at the end of
        // the body runs inside it.
        state.PauseTiming();
        // Packing removes the deleted records, so a second pack of the same file would find
        // nothing to remove.
        fs::copy_file(Log().path, copy, fs::copy_options::overwrite_existing);
        CSTable table;
        if (!table.Open(copy, CLogRecord::GetColumnDescriptors(), false, false))
            std::abort();
        state.ResumeTiming();
        table.Pack();
        benchmark::DoNotOptimize(table.GetRecordCount());
    }
}
BENCHMARK(BM_PackTenthDeleted)->Unit(benchmark::kMillisecond);

} // namespace
