// Runs an import presenter's run on a worker thread and hands what it yields over in batches,
// in file order: each record's target fields and values, or the reason a row could not be read.
// The receiver (a taking worker, BatchTaker.h) says when it has handled a batch; the worker
// reads ahead by at most a few batches, so a file of any size holds only those in memory. Cancel
// stops the worker at the next record; nothing is delivered after it.
//
// The presenter and its source are the caller's: nothing else may use them until the run is
// over (the last batch arrived, or Cancel, or the destructor returned).
#pragma once

#include "importexport/ImportEditor.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Import {

struct ImportBatchItem {
    std::string refusal; // not empty: the row could not be read, and why (with its line)
    // Else its record: the batch's field list and its first value (ImportBatch::Record).
    std::size_t fieldList = 0;
    std::size_t firstValue = 0;
};

// The records' values lie one after another in one text of the batch, so that a batch of
// thousands of records is a few blocks of memory rather than a few objects for each record.
struct ImportBatch {
    int total = -1; // on the first batch: the records the run expects
    std::vector<ImportBatchItem> items;
    bool last = false;        // the run is over
    std::exception_ptr error; // with `last`: why the run stopped early

    void AddRecord(const RecordFields& fields, std::span<const std::string_view> values);
    void AddRefusal(std::string reason);
    // The record of an item without a refusal, its values viewed through `values` (kept by the
    // caller for its room).
    RecordView Record(const ImportBatchItem& item, std::vector<std::string_view>& values) const;

private:
    std::vector<RecordFields> fieldLists_;
    std::string text_;
    std::vector<std::size_t> valueEnds_; // where in the text each value ends
};

class BackgroundImport {
public:
    // Called on the worker; must only hand the batch on (a queued call), never block.
    using Deliver = std::function<void(ImportBatch)>;

    static constexpr std::size_t kBatchSize = 2000;
    static constexpr std::size_t kBatchesAhead = 4;

    BackgroundImport(ImportEditor& editor, Deliver deliver, std::size_t batchSize = kBatchSize,
                     std::size_t batchesAhead = kBatchesAhead);
    // Cancels a run still under way and waits for the worker.
    ~BackgroundImport();
    BackgroundImport(const BackgroundImport&) = delete;
    BackgroundImport& operator=(const BackgroundImport&) = delete;

    void Start();
    // The receiver has handled one delivered batch.
    void Handled();
    void Cancel();

private:
    class Collector;
    void Run();
    // Waits until the receiver is fewer than `batchesAhead` batches behind; false on Cancel.
    bool WaitForRoom();
    void Send(ImportBatch batch);

    ImportEditor& editor_;
    Deliver deliver_;
    std::size_t batchSize_;
    std::size_t batchesAhead_;
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_; // guards unhandled_
    std::condition_variable room_;
    std::size_t unhandled_ = 0;
    std::thread worker_;
};

} // namespace Import
