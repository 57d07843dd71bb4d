// The wait of an engine thread between its looks for work: instead of waking every so often to
// look, the thread waits until the engine's switches change (EngineWakeSignal), a setting is
// written (IniFileWrittenSignal), one of the thread's own signals is raised, or its next work
// falls due. The wait pump runs before each wait.
#pragma once

#include "utility/process/WakeSignal.h"

#include <chrono>
#include <vector>

class EngineWaiter {
public:
    using Clock = std::chrono::steady_clock;
    // How long a thread waits when nothing of its own falls due: only a signal wakes it sooner.
    static constexpr std::chrono::hours kNothingDue{1};

    // Follows the engine's signals and `own` from now on; made before the thread's first look
    // for work, so that nothing raised after that look is missed.
    explicit EngineWaiter(std::vector<WakeSignal*> own = {});

    // True when a signal ended the wait, false when the time came.
    bool WaitUntil(Clock::time_point due);
    bool WaitFor(Clock::duration timeout) { return WaitUntil(Clock::now() + timeout); }

private:
    WakeWaiter waiter_;
};
