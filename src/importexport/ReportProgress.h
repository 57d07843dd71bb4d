// A step of a report ("Sorting", "Generating"), shown only when a wait window is already up (the
// Reports page opens one), and how a report learns that it is to stop: the caller's cancel flag
// (a report written on a worker) or, on the GUI thread, the application being asked to quit.
#pragma once

#include "utility/process/WaitProgress.h"

#include <atomic>
#include <chrono>
#include <cstddef>

namespace ReportDaemon {

class ReportProgress {
public:
    // Begins the step with the number of records as its total when a wait window is shown.
    // `cancelled` may be null.
    ReportProgress(const char* text, std::size_t total, const std::atomic<bool>* cancelled);

    // One record done: advances the step (in batches, so that a million records do not make a
    // million window updates) and, on the GUI thread, lets the window's events run now and
    // then. False when the report is to stop.
    bool Advance();

private:
    CWaitProgress step_;
    const std::atomic<bool>* cancelled_;
    int pending_ = 0;
    std::chrono::steady_clock::time_point lastPump_;
};

} // namespace ReportDaemon
