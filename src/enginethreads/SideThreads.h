// The bodies of the two threads that the main engine thread runs beside its own loop: the send
// thread, which keeps the send loop running while the engine is not paused, and the job daemon
// thread, which once a second runs one pass over the job store (account synchronisation, retry
// settings, due broadcasts, a tick of the outgoing scheduler). Both wait for the engine's
// signals between their work (EngineWait.h): a stop request ends them once the work under way
// is over, and while the engine is paused they sleep until it resumes.
#pragma once

#include "engine/EngineException.h"

#include <functional>

// One run of the send loop: false when it ended because the engine was paused or stopped.
using SendLoopRun = std::function<bool(bool continuous)>;
// One pass of the job daemon; a failure is thrown.
using JobDaemonPass = std::function<void()>;

void SendThreadMain(const SendLoopRun& sendLoop);
// Runs the send loop once; false when it was paused or stopped. A failure is logged as the
// sending error and leaves its result in `result`.
bool DoSend(const SendLoopRun& sendLoop, bool continuous, CycleResult& result);

// A failing pass is logged once; the next failures stay silent until a pass succeeds again.
void JobDaemonThreadMain(const JobDaemonPass& pass);
