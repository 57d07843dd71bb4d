// The process-wide switches that every engine loop reads between units of work: pause, stop
// request and whether the main loop may start cycles, and the user's send-only request. The
// flags are atomic and need no lock; a stale read only delays a loop's reaction by one step.
// Every change of a switch raises EngineWakeSignal, so a loop waiting for work hears of it at
// once.
#pragma once

#include <cstdint>
#include <stop_token>

class WakeSignal;

bool IsPaused();
void Pause();
void Resume();

// Set while the engine threads are being stopped, cleared once they have all ended and again
// before they are restarted.
bool IsStopRequested();
void SetStopRequested(bool requested);
void RequestStop();
// Stopped by RequestStop, for work that waits on the outside world without asking the flag (a
// helper program); once the request is cleared, a new token is handed out. Takes a lock.
std::stop_token GetStopToken();

// True while the engine is paused or asked to stop: the loop that asks gives up its work. Asks
// the kernel nothing (the loops ask it at every step, and a busy loop is preempted anyway).
bool IsAborted();

// Whether the main loop may start cycles at all; true until cleared.
bool AreCyclesEnabled();
void EnableCycles(bool enabled);

// The number in "Service" "SendOnce": non-zero when the user asked for a send-only run. Read on
// every engine step from the settings held in memory (GetRecentSettingInt).
std::int32_t IsSendOnceRequested();

// Raised by every change of pause, stop request and cycles above.
WakeSignal& EngineWakeSignal();
