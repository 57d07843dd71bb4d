// Long table operations that may run on the user-interface thread let it breathe between steps.
// The user interface installs its message pump at start-up; without one (the engine, the tests)
// the calls do nothing.
#pragma once

namespace DataLayer {

// Processes the calling thread's pending window messages; true when a quit message was seen.
using WaitMessagePumpFunction = bool (*)();

void SetWaitMessagePump(WaitMessagePumpFunction pump);
// Runs the installed pump; false when none is installed.
bool PumpWaitMessages();

} // namespace DataLayer
