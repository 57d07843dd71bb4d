// The store-wide mutex of the list configuration store: one name for every table file, shared by
// the threads of this process and by every process of the program. It is re-entrant for the
// thread that holds it. Each record array and record object opens its own handle on it.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

class NamedMutex;

namespace DataLayer {

// "Quellan.Pursuivo.4.SSArray" whatever the path: one mutex guards every table file.
std::string GetTableMutexName(const std::filesystem::path& path = {});

// A handle on a named mutex (the store mutex unless told otherwise); Lockable. Copying opens a
// new handle on the same name. The outermost acquisition on a thread moves the table epoch on
// when another process may have written the files since this process last held the mutex.
class StoreHoldTally;

// Whether the calling thread holds a store mutex: then no other process can change the files.
bool ThisThreadHoldsStoreMutex();

class StoreMutex {
public:
    explicit StoreMutex(const std::string& name = GetTableMutexName());
    StoreMutex(const StoreMutex& other);
    StoreMutex& operator=(const StoreMutex&) = delete;
    ~StoreMutex();

    void lock();
    bool try_lock();
    bool try_lock_for(std::chrono::milliseconds timeout);
    void unlock();

    const std::string& name() const;

private:
    std::unique_ptr<NamedMutex> mutex_;
    // Null: every acquisition counts as one after another process's hold.
    std::shared_ptr<StoreHoldTally> tally_;
};

} // namespace DataLayer
