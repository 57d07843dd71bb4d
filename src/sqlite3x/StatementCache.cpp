/*
 * Lends out prepared statements by their SQL text and takes them back for reuse. Acquire tries the
 * slot used last, then the map, and prepares a new statement when neither offers an idle one;
 * Release makes a kept statement idle again and finalizes one without a slot. Leases and lastUsed_
 * point straight at slots, so a slot must outlive its lease and lastUsed_ must be reset before its
 * slot is freed. That is why Clear moves leased slots to orphans_ instead of destroying them.
 */
#include "sqlite3x/StatementCache.h"

#include "sqlite3x/DatabaseError.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>

namespace sqlite3x {

struct StatementCache::Slot {
    std::string_view sql; // the slot's key in the map
    sqlite3_stmt* statement = nullptr;
    bool leased = false;
    // Set when Clear ran during the lease. The map key is gone by then, so sql must not be read
    // any more, and Release destroys the slot.
    bool orphaned = false;
    std::uint64_t lastUse = 0;
};

namespace {

sqlite3_stmt* Prepare(sqlite3* database, std::string_view sql, unsigned flags)
{
    if (sql.size() > static_cast<std::size_t>(INT_MAX))
        throw database_error("statement too long");
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v3(database, sql.data(), static_cast<int>(sql.size()), flags,
                                    &statement, nullptr);
    if (result != SQLITE_OK) {
        sqlite3_finalize(statement);
        throw database_error(database);
    }
    return statement;
}

} // namespace

StatementCache::StatementCache(std::size_t capacity) : capacity_(capacity) {}

StatementCache::~StatementCache()
{
    Clear();
    for (auto& orphan : orphans_)
        sqlite3_finalize(orphan->statement);
}

StatementCache::Lease StatementCache::Acquire(sqlite3* database, std::string_view sql)
{
    // Bulk work runs one statement many times in a row: comparing costs less than hashing.
    if (lastUsed_ && !lastUsed_->leased && lastUsed_->sql == sql)
        return LeaseSlot(*lastUsed_);
    auto found = slots_.find(sql);
    if (found != slots_.end() && !found->second->leased)
        return LeaseSlot(*found->second);
    // The kept statement is in use by another command, and sharing it would rebind and reset it in
    // the middle of that command's work.
    if (found != slots_.end())
        return {Prepare(database, sql, 0), nullptr};

    // Owns the statement until a slot holds it, so that an exception from the insertion does not
    // leak it.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(
        Prepare(database, sql, SQLITE_PREPARE_PERSISTENT), &sqlite3_finalize);
    if (!statement || capacity_ == 0)
        return {statement.release(), nullptr};
    if (slots_.size() >= capacity_)
        EvictLeastRecentlyUsed();
    auto inserted = slots_.emplace(std::string(sql), std::make_unique<Slot>()).first;
    Slot& slot = *inserted->second;
    // Views the map's own key, which stays in place when the map rehashes; the caller's text may
    // be gone after this call.
    slot.sql = inserted->first;
    slot.statement = statement.release();
    return LeaseSlot(slot);
}

StatementCache::Lease StatementCache::LeaseSlot(Slot& slot)
{
    slot.leased = true;
    slot.lastUse = ++useCounter_;
    lastUsed_ = &slot;
    return {slot.statement, &slot};
}

void StatementCache::Release(const Lease& lease) noexcept
{
    if (!lease.slot) {
        sqlite3_finalize(lease.statement);
        return;
    }
    Slot& slot = *lease.slot;
    if (slot.orphaned) {
        sqlite3_finalize(slot.statement);
        std::erase_if(orphans_, [&](const auto& orphan) { return orphan.get() == &slot; });
        return;
    }
    // Its last reader has normally reset it already. The result of reset repeats the last
    // step's error, which the command has already raised.
    if (sqlite3_stmt_busy(slot.statement))
        sqlite3_reset(slot.statement);
    // A reset keeps the bindings, and a text bound without a copy may be freed once the command is
    // over.
    sqlite3_clear_bindings(slot.statement);
    slot.leased = false;
}

void StatementCache::Clear() noexcept
{
    lastUsed_ = nullptr;
    for (auto& [sql, slot] : slots_) {
        if (slot->leased) {
            slot->orphaned = true;
            orphans_.push_back(std::move(slot));
        } else {
            sqlite3_finalize(slot->statement);
        }
    }
    slots_.clear();
}

// Looks through every slot: with idle ones last used at 7 and 9 and a leased one at 5, the one at
// 7 goes.
void StatementCache::EvictLeastRecentlyUsed()
{
    auto oldest = slots_.end();
    for (auto it = slots_.begin(); it != slots_.end(); ++it) {
        if (!it->second->leased &&
            (oldest == slots_.end() || it->second->lastUse < oldest->second->lastUse))
            oldest = it;
    }
    if (oldest == slots_.end())
        return; // every kept statement is in use; the cache grows past its capacity for now
    if (lastUsed_ == oldest->second.get())
        lastUsed_ = nullptr;
    sqlite3_finalize(oldest->second->statement);
    slots_.erase(oldest);
}

} // namespace sqlite3x
