// The taking side of a BackgroundImport on a worker thread of its own: the batches the reading
// worker delivers are queued and handed to `take` one after another, in order, on the taking
// thread, so that neither reading the file nor handling its records runs on the GUI thread and
// the two overlap. When the last batch has been taken, or once Stop was called, `finish` runs
// on the taking thread, once, with whether the run was stopped; then the thread ends.
//
// `take` and `finish` may block (a question put to the GUI thread) but must not wait for the
// thread that calls Stop or the destructor unless that thread is free to answer.
#pragma once

#include "importexport/BackgroundImport.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Import {

class BatchTaker {
public:
    using Take = std::function<void(ImportBatch& batch)>;
    using Finish = std::function<void(bool stopped)>;

    BatchTaker(Take take, Finish finish);
    // Stops and waits for the taking thread.
    ~BatchTaker();
    BatchTaker(const BatchTaker&) = delete;
    BatchTaker& operator=(const BatchTaker&) = delete;

    void Start();
    // The reading worker's delivery: queues the batch and returns at once.
    void Deliver(ImportBatch batch);
    // No batch is taken after the one under way; `finish` follows it.
    void Stop();
    // Whether Stop was called; what `take` looks at between records to end a batch early.
    bool IsStopped() const { return stopped_; }
    // Waits for the taking thread to end; it must have been started.
    void Join();

private:
    void Run();
    // The next batch; false once stopped.
    bool Next(ImportBatch& batch);

    Take take_;
    Finish finish_;
    std::atomic<bool> stopped_{false};
    std::mutex mutex_; // guards queue_
    std::condition_variable arrived_;
    std::deque<ImportBatch> queue_;
    std::thread worker_;
};

} // namespace Import
