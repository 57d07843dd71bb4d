/*
 * Counts finished records in batches and tells the report's loop whether to go on. Without a wait
 * window the step is never begun, and Advance then only looks at the cancel flag.
 */
#include "importexport/ReportProgress.h"

namespace ReportDaemon {

namespace {

constexpr auto kPumpInterval = std::chrono::milliseconds(30);
constexpr int kStepBatch = 512;

} // namespace

ReportProgress::ReportProgress(const char* text, std::size_t total,
                               const std::atomic<bool>* cancelled)
    : cancelled_(cancelled), lastPump_(std::chrono::steady_clock::now())
{
    if (IsWaitProgressShown())
        step_.Begin(text, nullptr, static_cast<int>(total), WaitBarEveryStep);
}

bool ReportProgress::Advance()
{
    if (cancelled_ && cancelled_->load(std::memory_order_relaxed))
        return false;
    // With 1000 records the step advances once, by 512; the last 488 stay pending.
    if (!step_.IsActive() || ++pending_ < kStepBatch)
        return true;
    step_.Step(pending_, false);
    pending_ = 0;
    const auto now = std::chrono::steady_clock::now();
    // The clock is read only once per batch.
    if (now - lastPump_ < kPumpInterval)
        return true;
    lastPump_ = now;
    return !PumpWaitMessages();
}

} // namespace ReportDaemon
