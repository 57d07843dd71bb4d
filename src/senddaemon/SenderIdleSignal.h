// SendDaemon::SenderIdleSignal: counts the commands after which a sender's worker waits for work
// again, and lets a thread wait for the next. A dispatch loop that found every sender busy
// waits here for one to come free instead of asking the dispatcher again and again. One count
// for the process: a wake-up by another account's sender costs one more dispatch step.
//
//   std::uint64_t seen = SenderIdleSignal::Instance().Count();
//   if (dispatcher.Dispatch() && nothingWasHandedOver)
//       SenderIdleSignal::Instance().WaitPast(seen, std::chrono::milliseconds(5));
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace SendDaemon {

class SenderIdleSignal {
public:
    static SenderIdleSignal& Instance();

    std::uint64_t Count();
    // Called by a worker once it waits for commands again.
    void Notify();
    // True as soon as the count is past `seen`; false when `limit` passed first.
    bool WaitPast(std::uint64_t seen, std::chrono::microseconds limit);

private:
    SenderIdleSignal() = default;

    std::mutex mutex_; // guards count_
    std::condition_variable changed_;
    std::uint64_t count_ = 0;
};

} // namespace SendDaemon
