/*
 * Queues delivered batches and takes them in order on a thread of its own, until one is marked
 * last or Stop is called.
 */
#include "importexport/BatchTaker.h"

#include <utility>

namespace Import {

BatchTaker::BatchTaker(Take take, Finish finish) : take_(std::move(take)), finish_(std::move(finish))
{
}

BatchTaker::~BatchTaker()
{
    Stop();
    Join();
}

void BatchTaker::Start()
{
    worker_ = std::thread([this] { Run(); });
}

void BatchTaker::Deliver(ImportBatch batch)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(batch));
    }
    arrived_.notify_one();
}

void BatchTaker::Stop()
{
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    arrived_.notify_one();
}

void BatchTaker::Join()
{
    if (worker_.joinable())
        worker_.join();
}

bool BatchTaker::Next(ImportBatch& batch)
{
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
    // Tested before the queue, so batches still waiting at a stop are not taken.
    if (stopped_)
        return false;
    batch = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

void BatchTaker::Run()
{
    ImportBatch batch;
    bool last = false;
    while (!last && Next(batch)) {
        take_(batch); // may end the run early by marking the batch the last
        last = batch.last;
    }
    // A Stop that arrives while the last batch is being taken still reports false, because that
    // batch completed the run.
    finish_(!last);
}

} // namespace Import
