// A mutex shared by name between the threads of this process and the processes of this user.
//
// Across processes it is an flock() on "Locks/<name>.lock" in the data folder, which the kernel
// releases when the holder dies; between threads it is an in-process lock, because flock alone
// does not exclude two threads of one process. It is recursive: the owning thread may lock it
// again and must unlock it as often. Meets the Lockable requirements (std::unique_lock works).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

class NamedMutex {
public:
    explicit NamedMutex(const std::string& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    void lock();
    bool try_lock();
    bool try_lock_for(std::chrono::milliseconds timeout);
    void unlock();

    const std::string& name() const { return name_; }

    // The lock file used for a name (names are made safe as file names).
    static std::filesystem::path LockFilePath(const std::string& name);

    struct State;

private:
    std::string name_;
    std::shared_ptr<State> state_;
};
