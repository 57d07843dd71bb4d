// The main engine thread: runs the main engine loop with the mail cycle's stages and, beside it,
// the send thread and the job daemon thread. RunNow passes the user's request to the running
// loop through the settings it polls.
#pragma once

#include "engine/EngineThreads.h"
#include "engine/MailCycle.h"
#include "enginethreads/SideThreads.h"

class EngineRegistry;

class MainThreadImpl : public EngineThreadImpl {
public:
    MainThreadImpl(EngineRegistry& registry, MailCycleWork work, SendLoopRun sendLoop,
                   JobDaemonPass jobDaemonPass);
    ~MainThreadImpl() override;

    // A send-only cycle ("SendOnce" 1) or a full one ("LastCompleted" 0), picked up within a
    // second, also while the engine is paused for the send-only one.
    void RunNow(bool sendOnly) override;

protected:
    void ThreadMain(Engine& list) override;

private:
    EngineRegistry& registry_;
    MailCycleWork work_;
    SendLoopRun sendLoop_;
    JobDaemonPass jobDaemonPass_;
};
