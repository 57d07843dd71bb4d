/*
 * Keeps a mutex-guarded map from message key to settled recipients. Age and size limits are
 * applied during calls, not by a timer: Find drops expired entries before it looks, and Record
 * makes room before it adds a message. Find returns a copy, so callers use the result without the
 * lock.
 */
#include "senddaemon/DirectDeliveryLedger.h"

#include "utility/text/AsciiCase.h"

#include <algorithm>

namespace SendDaemon {

// At least one message is kept, so the map is not empty when Record looks for the oldest entry to
// erase.
DirectDeliveryLedger::DirectDeliveryLedger(std::chrono::seconds keepTime, std::size_t mostMessages, TimeSource now)
    : keepTime_(keepTime), mostMessages_(std::max<std::size_t>(mostMessages, 1)), now_(std::move(now))
{
}

void DirectDeliveryLedger::DropExpired(TimePoint now)
{
    std::erase_if(entries_, [&](const auto& entry) { return now - entry.second.stored >= keepTime_; });
}

DirectDeliveryLedger::Settled DirectDeliveryLedger::Find(const std::string& key)
{
    if (key.empty())
        return {};
    std::lock_guard lock(entriesMutex_);
    DropExpired(now_());
    auto found = entries_.find(key);
    return found == entries_.end() ? Settled() : found->second.settled;
}

void DirectDeliveryLedger::Record(const std::string& key, const std::string& address, Outcome outcome)
{
    if (key.empty())
        return;
    std::lock_guard lock(entriesMutex_);
    TimePoint now = now_();
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        DropExpired(now);
        if (entries_.size() >= mostMessages_) {
            auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
                return a.second.stored < b.second.stored;
            });
            entries_.erase(oldest);
        }
        // The age runs from a message's first outcome; later outcomes do not renew it.
        found = entries_.emplace(key, Entry{{}, now}).first;
    }
    found->second.settled[ToLowerAscii(address)] = outcome;
}

void DirectDeliveryLedger::Forget(const std::string& key)
{
    std::lock_guard lock(entriesMutex_);
    entries_.erase(key);
}

DirectDeliveryLedger& GetDirectDeliveryLedger()
{
    static DirectDeliveryLedger ledger;
    return ledger;
}

} // namespace SendDaemon
