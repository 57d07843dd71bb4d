#include "controls/WorkerWait.h"

#include "utility/process/WaitProgress.h"

#include <chrono>
#include <future>

void RunWorkerWhilePumping(const std::function<void()>& work)
{
    std::future<void> done = std::async(std::launch::async, work);
    // A request to quit is left to the application: the work has to end first in any case.
    while (done.wait_for(std::chrono::milliseconds(15)) != std::future_status::ready)
        PumpWaitMessages();
    // What the work reported last is still queued for the GUI thread; shown now, the wait window
    // closes at once when the caller ends its step instead of on a later turn of the event loop.
    PumpWaitMessages();
    done.get();
}
