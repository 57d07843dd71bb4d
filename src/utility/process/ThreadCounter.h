// Short numbers for threads ("1", "2", ...), shown in log lines instead of the long system thread
// id. A thread registers when it starts and unregisters when it ends; a released number is
// handed out again (the most recently released first) before a new one is made.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

// The kernel's id of the calling thread (gettid), asked of the kernel once per thread (and again
// in a child made by fork()): log lines and thread numbers ask for it all the time.
pid_t CurrentKernelThreadId();

class CThreadCounter {
public:
    CThreadCounter() = default;
    ~CThreadCounter();
    CThreadCounter(const CThreadCounter&) = delete;
    CThreadCounter& operator=(const CThreadCounter&) = delete;

    // Gives the calling thread a number; registering again replaces its number. Always true.
    bool RegisterCurrentThread();
    // Releases the calling thread's number; false when it was not registered.
    bool UnregisterCurrentThread();
    // The calling thread's number; false (number unchanged) when it is not registered.
    bool GetCurrentThreadNumber(std::string& number) const;

private:
    std::string TakeNumber();

    mutable std::mutex mutex_; // guards both members below
    std::map<pid_t, std::string> numbers_;
    std::vector<std::string> released_;
};

// The process's one counter, which the engine threads register with; kept until exit.
CThreadCounter& GetThreadCounter();
