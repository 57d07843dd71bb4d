// The prepared statements of one connection, kept for reuse and found by their SQL text. The
// stores run the same few statements hundreds of thousands of times; preparing costs more than
// running a simple insert, so a command takes its statement from here and gives it back.
//
// A statement is leased to one command at a time; a second command with the same text while the
// first is alive gets a statement of its own, finalized when it is released. At most `capacity`
// idle statements are kept; the one used least recently goes first. Not thread-safe: a connection
// is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite3x {

class StatementCache {
public:
    static constexpr std::size_t DefaultCapacity = 64;

    struct Slot;
    struct Lease {
        sqlite3_stmt* statement = nullptr; // null for a text holding no statement
        Slot* slot = nullptr;              // null when the statement is not kept
    };

    explicit StatementCache(std::size_t capacity = DefaultCapacity);
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // A statement for the SQL, from the cache or newly prepared. Throws database_error when
    // SQLite refuses the text.
    Lease Acquire(sqlite3* database, std::string_view sql);
    // Resets the statement, clears its bindings and makes it available again (or finalizes it).
    void Release(const Lease& lease) noexcept;
    // Finalizes every idle statement; leased ones are finalized when they come back. Called
    // before the connection closes.
    void Clear() noexcept;

    std::size_t size() const { return slots_.size(); }

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept
        {
            return std::hash<std::string_view>{}(text);
        }
    };
    using SlotMap =
        std::unordered_map<std::string, std::unique_ptr<Slot>, TextHash, std::equal_to<>>;

    Lease LeaseSlot(Slot& slot); // marks the slot leased and most recently used
    void EvictLeastRecentlyUsed();

    std::size_t capacity_;
    std::uint64_t useCounter_ = 0;
    SlotMap slots_;
    Slot* lastUsed_ = nullptr;
    std::vector<std::unique_ptr<Slot>> orphans_; // leased when Clear ran
};

} // namespace sqlite3x
