#include "utility/process/NamedMutex.h"

#include "utility/files/DataFolder.h"
#include "utility/runtime/ZqkException.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

// One State per name in this process, shared by every NamedMutex object of that name.
struct NamedMutex::State {
    std::filesystem::path path;
    std::mutex guard;
    std::condition_variable released;
    std::thread::id owner;
    pid_t ownerPid = 0; // the process of `owner`: a child made by fork() owns nothing
    int depth = 0;
    int fd = -1;
    pid_t fdOwnerPid = 0;

    ~State()
    {
        if (fd >= 0 && fdOwnerPid == getpid())
            close(fd);
    }
};

namespace {

using Clock = std::chrono::steady_clock;

// The process id, asked of the kernel once and again in a child made by fork(): every lock and
// unlock compares it, and a system call each time costs more than the rest of the lock.
std::atomic<pid_t> namedMutexProcessId{0};

void ForgetNamedMutexProcessId()
{
    namedMutexProcessId.store(0, std::memory_order_relaxed);
}

pid_t CurrentProcessId()
{
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, ForgetNamedMutexProcessId); });
    pid_t pid = namedMutexProcessId.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = getpid();
        namedMutexProcessId.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

std::shared_ptr<NamedMutex::State> StateFor(const std::string& name)
{
    static std::mutex registryMutex;
    static std::map<std::string, std::weak_ptr<NamedMutex::State>> registry;
    std::lock_guard lock(registryMutex);
    auto& slot = registry[name];
    if (auto existing = slot.lock())
        return existing;
    auto state = std::make_shared<NamedMutex::State>();
    state->path = NamedMutex::LockFilePath(name);
    slot = state;
    return state;
}

// A child made by fork() shares its parent's open file description, and with it the parent's
// flock; so a process reopens the file instead of using a descriptor it inherited.
int LockFileDescriptor(NamedMutex::State& state)
{
    if (state.fd >= 0 && state.fdOwnerPid == CurrentProcessId())
        return state.fd;
    if (state.fd >= 0)
        close(state.fd);
    std::filesystem::create_directories(state.path.parent_path());
    int fd = open(state.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        int error = errno;
        ThrowZqkException("Cannot open the lock file \"" + state.path.string() + "\".", error);
    }
    state.fd = fd;
    state.fdOwnerPid = CurrentProcessId();
    return fd;
}

// Takes the file lock; the caller already owns the in-process side. Gives up at the deadline.
bool LockFile(NamedMutex::State& state, const Clock::time_point* deadline)
{
    int fd = LockFileDescriptor(state);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (flock(fd, deadline ? LOCK_EX | LOCK_NB : LOCK_EX) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            int error = errno;
            ThrowZqkException("Cannot lock \"" + state.path.string() + "\".", error);
        }
        if (Clock::now() >= *deadline)
            return false;
        std::this_thread::sleep_for(std::min(pause, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        *deadline - Clock::now() + std::chrono::milliseconds(1))));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

bool Acquire(NamedMutex::State& state, const Clock::time_point* deadline)
{
    auto me = std::this_thread::get_id();
    std::unique_lock lock(state.guard);
    if (state.ownerPid != CurrentProcessId()) {
        // Copied by fork() while the parent held the mutex: the parent's ownership, not ours.
        state.owner = {};
        state.depth = 0;
    }
    if (state.owner == me) {
        ++state.depth;
        return true;
    }
    auto free = [&] { return state.owner == std::thread::id(); };
    if (!deadline)
        state.released.wait(lock, free);
    else if (!state.released.wait_until(lock, *deadline, free))
        return false;
    state.owner = me;
    state.ownerPid = CurrentProcessId();
    lock.unlock();

    bool locked = false;
    try {
        locked = LockFile(state, deadline);
    } catch (...) {
        lock.lock();
        state.owner = {};
        state.released.notify_one();
        throw;
    }
    lock.lock();
    if (!locked) {
        state.owner = {};
        state.released.notify_one();
        return false;
    }
    state.depth = 1;
    return true;
}

} // namespace

NamedMutex::NamedMutex(const std::string& name) : name_(name), state_(StateFor(name)) {}

NamedMutex::~NamedMutex() = default;

std::filesystem::path NamedMutex::LockFilePath(const std::string& name)
{
    std::string fileName;
    for (char c : name) {
        bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_' || c == '{' || c == '}';
        fileName += safe ? c : '_';
    }
    if (fileName.empty() || fileName == "." || fileName == "..")
        fileName = "_" + fileName;
    return GetDataFolder() / "Locks" / (fileName + ".lock");
}

void NamedMutex::lock()
{
    Acquire(*state_, nullptr);
}

bool NamedMutex::try_lock()
{
    return try_lock_for(std::chrono::milliseconds(0));
}

bool NamedMutex::try_lock_for(std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    return Acquire(*state_, &deadline);
}

void NamedMutex::unlock()
{
    std::lock_guard lock(state_->guard);
    if (state_->owner != std::this_thread::get_id() || state_->ownerPid != CurrentProcessId() ||
        state_->depth == 0)
        return;
    if (--state_->depth > 0)
        return;
    flock(state_->fd, LOCK_UN);
    state_->owner = {};
    state_->released.notify_one();
}
