#include "sqlite3x/SqliteConnectionPool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

using Connection = std::shared_ptr<sqlite3x::sqlite3_connection>;
using ConnectionMap = std::unordered_map<std::thread::id, Connection>;

namespace {

std::atomic<std::uint64_t> lastPoolId{0};

} // namespace

struct SqliteConnectionPool::State {
    const std::uint64_t id = ++lastPoolId; // unlike an address, never used again
    // Counts the times every connection was dropped; a thread's remembered connection is only
    // taken while the count is the one it was remembered with.
    std::atomic<std::uint64_t> generation{0};
    mutable std::mutex connectionsMutex;
    ConnectionMap connections;

    // Takes the thread's connection out; the caller releases it outside the mutex, because
    // closing a connection writes to its file.
    Connection Remove(std::thread::id thread)
    {
        std::lock_guard lock(connectionsMutex);
        auto found = connections.find(thread);
        if (found == connections.end())
            return nullptr;
        Connection connection = std::move(found->second);
        connections.erase(found);
        return connection;
    }
};

namespace {

// The pools in which the owning thread has a connection. When the thread ends, its destructor
// takes the thread's connection out of each pool that still exists.
class ThreadConnections {
public:
    ~ThreadConnections()
    {
        std::thread::id self = std::this_thread::get_id();
        for (const auto& pool : pools_) {
            if (auto state = pool.lock())
                state->Remove(self);
        }
    }

    void Remember(const std::shared_ptr<SqliteConnectionPool::State>& state)
    {
        std::erase_if(pools_, [](const auto& pool) { return pool.expired(); });
        bool known = std::any_of(pools_.begin(), pools_.end(), [&](const auto& pool) {
            return !pool.owner_before(state) && !state.owner_before(pool);
        });
        if (!known)
            pools_.push_back(state);
    }

private:
    std::vector<std::weak_ptr<SqliteConnectionPool::State>> pools_;
};

thread_local ThreadConnections threadConnections;

// The connection this thread found last, so that its next request skips the pool's mutex.
struct RecentConnection {
    std::uint64_t poolId = 0;
    std::uint64_t generation = 0;
    std::weak_ptr<sqlite3x::sqlite3_connection> connection;
};

thread_local RecentConnection recentConnection;

void RememberRecent(const SqliteConnectionPool::State& state, std::uint64_t generation,
                    const Connection& connection)
{
    recentConnection = {state.id, generation, connection};
}

} // namespace

SqliteConnectionPool::SqliteConnectionPool() : state_(std::make_shared<State>()) {}

SqliteConnectionPool::~SqliteConnectionPool()
{
    CloseAll();
}

Connection SqliteConnectionPool::Find() const
{
    if (recentConnection.poolId == state_->id &&
        recentConnection.generation == state_->generation.load(std::memory_order_acquire)) {
        if (Connection connection = recentConnection.connection.lock())
            return connection;
    }
    std::lock_guard lock(state_->connectionsMutex);
    auto found = state_->connections.find(std::this_thread::get_id());
    if (found == state_->connections.end())
        return nullptr;
    RememberRecent(*state_, state_->generation.load(std::memory_order_relaxed), found->second);
    return found->second;
}

void SqliteConnectionPool::Add(Connection connection)
{
    threadConnections.Remember(state_);
    Connection replaced; // released after the mutex, like every dropped connection
    {
        std::lock_guard lock(state_->connectionsMutex);
        RememberRecent(*state_, state_->generation.load(std::memory_order_relaxed), connection);
        replaced =
            std::exchange(state_->connections[std::this_thread::get_id()], std::move(connection));
    }
}

void SqliteConnectionPool::CloseAll()
{
    ConnectionMap dropped; // closed after the mutex is released
    {
        std::lock_guard lock(state_->connectionsMutex);
        dropped.swap(state_->connections);
        state_->generation.fetch_add(1, std::memory_order_release);
    }
}
