// SendDaemon::MessageSenderRegistry: the process-wide table of sender kinds by name (the values
// of an account's "SendMethod", compared with case). The program's own kinds are registered when
// the registry is first used (BuiltInSenders.h); others (tests) register a factory once before
// they need it. Dispatchers create their senders here by name.
#pragma once

#include "senddaemon/MessageSender.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace SendDaemon {

// Makes a new sender of one kind; the caller owns it.
using MessageSenderFactory = std::function<MessageSenderPtr()>;

class MessageSenderRegistry {
public:
    // Made on first use, kept until exit.
    static MessageSenderRegistry& Instance();

    // Adds the kind. A null factory or a name already registered leaves the table as it is and
    // gives false with the invalid-arguments internal error as the last error.
    bool Register(const std::string& name, MessageSenderFactory factory);
    // A new sender of the kind; null with the invalid-arguments internal error for a name that
    // is not registered, or the internal error when the factory made nothing.
    MessageSenderPtr Create(const std::string& name) const;
    bool IsRegistered(const std::string& name) const;

private:
    MessageSenderRegistry() = default;

    mutable std::mutex mutex_; // guards factories_
    std::map<std::string, MessageSenderFactory> factories_;
};

} // namespace SendDaemon
