/*
 * Runs each engine thread's body on a worker and stops them all through one shared stop request. A
 * stop raises the request, waits for the workers one after another, then clears it so that the
 * next start is not stopped at once. The process's single engine is filled by a factory set
 * beforehand and is never destroyed.
 */
#include "engine/EngineThreads.h"

#include "engine/RunFlags.h"
#include "engine/ServerStatus.h"
#include "utility/process/WaitProgress.h"
#include "utility/process/WaitPump.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>

EngineThreadImpl::~EngineThreadImpl() = default;

void EngineThreadImpl::Start(Engine& list)
{
    // The previous worker, whose body has ended or been abandoned, is joined when replaced.
    worker_ = std::make_unique<WaitableThread>([this, &list] { ThreadMain(list); });
}

void EngineThreadImpl::Stop(const std::function<bool()>& idle)
{
    if (!worker_)
        return;
    // The result of idle is dropped, so returning false does not cut the wait short.
    worker_->Wait([&idle] { idle(); }, std::chrono::milliseconds(50));
    worker_.reset();
}

bool EngineThreadImpl::IsRunning()
{
    return worker_ != nullptr;
}

Engine::~Engine() = default;

void Engine::Add(std::unique_ptr<IEngineThread> thread)
{
    threads_.push_back(std::move(thread));
}

void Engine::StopAll(bool showProgress)
{
    // The guard ends the step also when a thread's failure passes through.
    CWaitProgress progress;
    if (showProgress)
        progress.Begin("Stopping...", nullptr, 0, WaitBarEveryStep);
    // Raised before the first wait, so the bodies wind down together: three that need 1, 2 and 3
    // seconds take about 3 in total, not 6.
    RequestStop();
    for (auto& thread : threads_)
        thread->Stop([] {
            RunWaitPump();
            return true;
        });
    PostServerStatus(ServerStatus::Stopped);
    SetStopRequested(false);
}

void Engine::Restart(bool showProgress)
{
    StopAll(showProgress);
    SetStopRequested(false);
    for (auto& thread : threads_)
        thread->Start(*this);
}

void Engine::RunNow(bool sendOnly)
{
    for (auto& thread : threads_)
        thread->RunNow(sendOnly);
}

bool Engine::IsAnyRunning()
{
    for (auto& thread : threads_)
        if (thread->IsRunning())
            return true;
    return false;
}

void Engine::EnableCycles(bool enabled)
{
    ::EnableCycles(enabled);
}

namespace {

std::mutex& FactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}
EngineFactory& Factory()
{
    static EngineFactory factory;
    return factory;
}
std::atomic<bool> engineExists{false};

} // namespace

void SetEngineFactory(EngineFactory factory)
{
    std::lock_guard lock(FactoryMutex());
    Factory() = std::move(factory);
}

Engine& GetEngine()
{
    // Runs once, even with several callers at the same time. A factory set later has no effect,
    // and the factory must not call GetEngine or SetEngineFactory: the first would re-enter this
    // initialisation, the second wait for a mutex its own thread holds.
    static Engine* engine = [] {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        auto* made = new Engine;
        std::lock_guard lock(FactoryMutex());
        if (Factory())
            Factory()(*made);
        return made;
    }();
    // Set after the build, so EngineExists still answers false while the factory first runs.
    engineExists = true;
    return *engine;
}

bool EngineExists()
{
    return engineExists;
}
