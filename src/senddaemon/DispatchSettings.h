// SendDaemon::CDispatchSettings: the values of an account's configuration that every dispatch
// step reads, held in memory. They are read again from the file at the first use after a
// configuration object of the process wrote to it (so a value the account editors write reaches
// the next step), and at most once a second otherwise (a change made by another process or by
// hand). Thread-safe: the send thread and the senders' worker threads read it at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace SendDaemon {

class CConfiguration;

struct DispatchSettings {
    int maxConnections = 1;
    std::string sendMethod;
    bool beingUnregistered = false;
    bool saveSentMessages = false;
};

class CDispatchSettings {
public:
    static constexpr std::chrono::seconds kRecheckInterval{1};

    // The current values of the configuration.
    DispatchSettings Get(const CConfiguration& configuration);
    // The next Get reads the file (a new configuration).
    void Forget();

private:
    std::mutex mutex_; // guards the members below
    std::chrono::steady_clock::time_point readAt_;
    std::optional<std::uint64_t> writeCountRead_; // none: nothing read yet
    DispatchSettings values_;
};

} // namespace SendDaemon
