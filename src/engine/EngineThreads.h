// The engine's threads as the user interface sees them: a list that starts, stops, restarts and
// triggers every engine thread. Each thread object runs its body on a worker of its own; a stop
// is cooperative (the stop request, which every engine loop watches, then a wait that keeps the
// caller's window responsive). The objects of the list are built by the component that assembles
// the engine, which lies above this one.
#pragma once

#include "utility/process/WaitableThread.h"

#include <functional>
#include <memory>
#include <vector>

class Engine;

class IEngineThread {
public:
    virtual ~IEngineThread() = default;
    virtual void Start(Engine& list) = 0;
    // Waits for the body to end, calling `idle` while it runs; rethrows the body's failure as
    // WaitableThread::Exception (the thread then still counts as running).
    virtual void Stop(const std::function<bool()>& idle) = 0;
    // From Start until a successful Stop, also when the body has already returned.
    virtual bool IsRunning() = 0;
    virtual void RunNow(bool sendOnly) = 0;
};

// The worker handling of every engine thread; the body is the subclass's ThreadMain.
class EngineThreadImpl : public IEngineThread {
public:
    ~EngineThreadImpl() override;
    void Start(Engine& list) override;
    void Stop(const std::function<bool()>& idle) override;
    bool IsRunning() override;

protected:
    virtual void ThreadMain(Engine& list) = 0;

private:
    std::unique_ptr<WaitableThread> worker_;
};

class Engine {
public:
    Engine() = default;
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void Add(std::unique_ptr<IEngineThread> thread);

    // Requests the stop, waits for every thread (running the wait pump), posts "stopped" and
    // clears the request. A thread's failure is passed on before the status is posted, with the
    // request still set.
    void StopAll(bool showProgress);
    // StopAll, then starts every thread again.
    void Restart(bool showProgress);
    // Asks every thread for a cycle: a send-only one, or a full one.
    void RunNow(bool sendOnly);
    bool IsAnyRunning();
    void EnableCycles(bool enabled);

private:
    std::vector<std::unique_ptr<IEngineThread>> threads_;
};

// Makes the process's engine with its threads; registered by the component that assembles it.
using EngineFactory = std::function<void(Engine&)>;
void SetEngineFactory(EngineFactory factory);
// The process's engine, built on the first call with the factory's threads; sets the flag that
// EngineExists reports.
Engine& GetEngine();
bool EngineExists();
