/*
 * Keeps one process-wide flag that is set but never cleared, so every later check still sees the
 * request.
 */
#include "utility/process/ProgramEnd.h"

#include <atomic>

namespace {

std::atomic<bool> programEndRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

} // namespace

void RequestProgramEnd() noexcept
{
    programEndRequested.store(true);
}

bool ProgramEndRequested() noexcept
{
    return programEndRequested.load();
}
