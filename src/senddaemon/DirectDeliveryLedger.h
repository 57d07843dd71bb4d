// SendDaemon::DirectDeliveryLedger: what direct delivery remembers of a message between its
// attempts. A message whose recipients fared differently fails as a whole, and its job sends it
// again later; the ledger names the recipients already settled for it (accepted by their
// exchanger, or refused for good), so that the next attempt goes only to those still open and
// nobody gets a second copy.
//
// A message is known by a key the caller makes from what stays the same across its attempts.
// Entries are kept for a fixed time and their number is bounded (the oldest go first); the
// ledger lives in memory, so a restart of the program forgets it. Safe for several sender
// threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace SendDaemon {

class DirectDeliveryLedger {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using TimeSource = std::function<TimePoint()>;
    enum class Outcome { Accepted, RefusedForGood };
    // Address in lower case -> outcome.
    using Settled = std::map<std::string, Outcome>;

    static constexpr std::chrono::hours kDefaultKeepTime{48};
    static constexpr std::size_t kDefaultMostMessages = 10000;

    explicit DirectDeliveryLedger(std::chrono::seconds keepTime = kDefaultKeepTime,
                                  std::size_t mostMessages = kDefaultMostMessages,
                                  TimeSource now = &std::chrono::steady_clock::now);

    // The settled recipients of the message; empty for an unknown key or an empty one.
    Settled Find(const std::string& key);
    // Notes one recipient's outcome; nothing for an empty key.
    void Record(const std::string& key, const std::string& address, Outcome outcome);
    // The message is done with: every recipient accepted it.
    void Forget(const std::string& key);

private:
    struct Entry {
        Settled settled;
        TimePoint stored;
    };
    void DropExpired(TimePoint now);

    const std::chrono::seconds keepTime_;
    const std::size_t mostMessages_;
    const TimeSource now_;
    std::mutex entriesMutex_; // guards entries_
    std::map<std::string, Entry> entries_;
};

// The process's ledger, made on first use.
DirectDeliveryLedger& GetDirectDeliveryLedger();

} // namespace SendDaemon
