// Runs an import presenter's run on a worker thread and hands what it yields over in batches,
// in file order: each record keyed by target field, or the reason a row could not be read. The
// receiver (a taking worker, BatchTaker.h) says when it has handled a batch; the worker reads
// ahead by at most a few batches, so a file of any size holds only those in memory. Cancel stops the worker at
// the next record; nothing is delivered after it.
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
#include <string>
#include <thread>
#include <vector>

namespace Import {

struct ImportBatchItem {
    ColumnMap record;
    std::string refusal; // not empty: the row could not be read, and why (with its line)
};

struct ImportBatch {
    int total = -1; // on the first batch: the records the run expects
    std::vector<ImportBatchItem> items;
    bool last = false;        // the run is over
    std::exception_ptr error; // with `last`: why the run stopped early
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
    // The receiver has handled one delivered batch. Its items may come back with it: the reading
    // worker frees them and fills their room again, as freeing memory of another thread's heap
    // costs the receiver a lock of that heap for every record.
    void Handled(std::vector<ImportBatchItem> spentItems = {});
    void Cancel();

private:
    class Collector;
    void Run();
    // Waits until the receiver is fewer than `batchesAhead` batches behind; false on Cancel.
    bool WaitForRoom();
    void Send(ImportBatch batch);
    // Items handed back, emptied here on the reading worker; their room is kept for the next batch.
    std::vector<ImportBatchItem> TakeSpentItems();

    ImportEditor& editor_;
    Deliver deliver_;
    std::size_t batchSize_;
    std::size_t batchesAhead_;
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_; // guards unhandled_ and spent_
    std::condition_variable room_;
    std::size_t unhandled_ = 0;
    std::vector<std::vector<ImportBatchItem>> spent_;
    std::thread worker_;
};

} // namespace Import
