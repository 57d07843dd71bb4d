// Work that other threads hand to a window, to run later on the GUI thread: a worker posts a
// call, and the window's timer runs everything posted so far (DeferredCallTimer.h). Command
// handlers use it too, to act once the current event has been handled. Plain C++: the queue
// itself knows nothing of windows.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

class DeferredCallQueue {
public:
    using Call = std::function<void()>;

    // Appends the call; any thread, also from inside a running call.
    void Post(Call call);
    // All pending calls in posting order; the queue is left empty.
    std::vector<Call> TakeAll();
    // Puts calls taken but not run back in front of the pending ones, in their order.
    void PutBack(std::vector<Call> calls);
    bool HasPending();
    // `notify` runs on the posting thread whenever a call is posted to an empty queue, so that the
    // window can run the queue soon rather than look at it every so often; empty: no notice. Once
    // this returns, the notice it replaced runs no more.
    void SetPostNotice(std::function<void()> notify);

private:
    std::recursive_mutex mutex_; // guards pending_ and postNotice_
    std::vector<Call> pending_;
    std::function<void()> postNotice_;
};

// Takes the pending calls and runs them in order on the calling thread, letting other threads
// run between them; calls posted meanwhile wait for the next run. True when any call ran. A call
// that throws ends the run and the exception passes on; the rest of its batch goes back to the
// front of the queue, so that the next run carries it out.
bool RunDeferredCalls(DeferredCallQueue& queue);
