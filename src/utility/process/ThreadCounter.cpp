/*
 * Caches each thread's kernel id in thread-local storage and uses it as the key to that thread's
 * short number. A count of forks shows when a cached id is out of date, and one mutex guards the
 * numbers in use and those given back.
 */
#include "utility/process/ThreadCounter.h"

#include "utility/log/DebugTrace.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

// Moved on in every child made by fork(), whose threads have ids of their own.
std::atomic<unsigned> threadIdForks{0};

void NoteThreadIdFork()
{
    threadIdForks.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

pid_t CurrentKernelThreadId()
{
    static const bool watching = pthread_atfork(nullptr, nullptr, &NoteThreadIdFork) == 0;
    thread_local pid_t id = 0;
    thread_local unsigned forks = 0;
    const unsigned now = threadIdForks.load(std::memory_order_relaxed);
    // A forked child starts with a copy of the parent's id and forks, but the fork handler has
    // moved the shared count on, say from 0 to 1, so the mismatch brings a new gettid. If the
    // handler could not be registered, every call asks the kernel.
    if (id == 0 || forks != now || !watching) {
        id = gettid();
        forks = now;
    }
    return id;
}

CThreadCounter::~CThreadCounter()
{
    DebugTrace("**** CThreadCounter::~CThreadCounter ()\n");
}

bool CThreadCounter::RegisterCurrentThread()
{
    pid_t thread = CurrentKernelThreadId();
    DebugTraceLocation();
    DebugTrace("  RegisterCurrentThread %u\n", static_cast<unsigned>(thread));
    std::lock_guard lock(mutex_);
    std::string number = TakeNumber();
    numbers_[thread] = std::move(number);
    return true;
}

bool CThreadCounter::UnregisterCurrentThread()
{
    std::lock_guard lock(mutex_);
    auto entry = numbers_.find(CurrentKernelThreadId());
    if (entry == numbers_.end())
        return false;
    released_.push_back(std::move(entry->second));
    numbers_.erase(entry);
    return true;
}

bool CThreadCounter::GetCurrentThreadNumber(std::string& number) const
{
    std::lock_guard lock(mutex_);
    auto entry = numbers_.find(CurrentKernelThreadId());
    if (entry == numbers_.end())
        return false;
    number = entry->second;
    return true;
}

// Caller holds mutex_.
std::string CThreadCounter::TakeNumber()
{
    if (!released_.empty()) {
        std::string number = std::move(released_.back());
        released_.pop_back();
        return number;
    }
    // Reached only when no released number is left: with "1" and "2" in use the result is "3". The
    // map is ordered by thread id, not by number, so every entry is looked at.
    long largest = 0;
    for (const auto& [thread, number] : numbers_)
        largest = std::max(largest, std::strtol(number.c_str(), nullptr, 10));
    return std::to_string(largest + 1);
}

CThreadCounter& GetThreadCounter()
{
    // Never destroyed: threads still running while the process exits may use it.
    static CThreadCounter* counter = new CThreadCounter;
    return *counter;
}
