// The "Generating" step of a report, shown only when a wait window is already up (the Reports
// page opens one), and how a report learns that the application is quitting meanwhile.
#pragma once

#include "utility/process/WaitProgress.h"

#include <chrono>
#include <cstddef>

namespace ReportDaemon {

class ReportProgress {
public:
    // Begins the step with the number of records as its total when a wait window is shown.
    explicit ReportProgress(std::size_t total);

    // One record done: advances the step and lets the window's events run now and then. False
    // when the application was asked to quit: the report stops and gives an empty text.
    bool Advance();

private:
    CWaitProgress step_;
    std::chrono::steady_clock::time_point lastPump_;
};

} // namespace ReportDaemon
