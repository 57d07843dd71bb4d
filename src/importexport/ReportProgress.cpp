#include "importexport/ReportProgress.h"

namespace ReportDaemon {

namespace {

constexpr auto kPumpInterval = std::chrono::milliseconds(30);

} // namespace

ReportProgress::ReportProgress(std::size_t total) : lastPump_(std::chrono::steady_clock::now())
{
    if (IsWaitProgressShown())
        step_.Begin("Generating", nullptr, static_cast<int>(total), WaitBarEveryStep);
}

bool ReportProgress::Advance()
{
    if (!step_.IsActive())
        return true;
    step_.Step(1, false);
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPump_ < kPumpInterval)
        return true;
    lastPump_ = now;
    return !PumpWaitMessages();
}

} // namespace ReportDaemon
