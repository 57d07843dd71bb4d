#include "utility/process/ThreadCounter.h"

#include "utility/log/DebugTrace.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

CThreadCounter::~CThreadCounter()
{
    DebugTrace("**** CThreadCounter::~CThreadCounter ()\n");
}

bool CThreadCounter::RegisterCurrentThread()
{
    pid_t thread = gettid();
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
    auto entry = numbers_.find(gettid());
    if (entry == numbers_.end())
        return false;
    released_.push_back(std::move(entry->second));
    numbers_.erase(entry);
    return true;
}

bool CThreadCounter::GetCurrentThreadNumber(std::string& number) const
{
    std::lock_guard lock(mutex_);
    auto entry = numbers_.find(gettid());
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
