/*
 * Maps names to factories and makes senders from them. Instance has the built-in kinds registered
 * before it returns the table, so a later Register under one of their names is refused. The mutex
 * covers each access to the table, but not the run of a factory.
 */
#include "senddaemon/MessageSenderRegistry.h"

#include "senddaemon/BuiltInSenders.h"
#include "utility/runtime/LastError.h"

namespace SendDaemon {

MessageSenderRegistry& MessageSenderRegistry::Instance()
{
    static MessageSenderRegistry registry;
    // The program's own kinds are there before anyone can ask for one.
    static const bool builtIn = (RegisterBuiltInSenders(registry), true);
    (void)builtIn;
    return registry;
}

bool MessageSenderRegistry::Register(const std::string& name, MessageSenderFactory factory)
{
    std::lock_guard lock(mutex_);
    if (!factory || factories_.contains(name)) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    factories_.emplace(name, std::move(factory));
    return true;
}

MessageSenderPtr MessageSenderRegistry::Create(const std::string& name) const
{
    MessageSenderFactory factory;
    {
        std::lock_guard lock(mutex_);
        auto found = factories_.find(name);
        if (found == factories_.end()) {
            SetLastErrorText(InvalidArgumentsText());
            return nullptr;
        }
        // Copied so that the factory runs after the lock is released: a slow one does not hold up
        // other threads, and one that calls the registry does not deadlock on the non-recursive
        // mutex.
        factory = found->second;
    }
    MessageSenderPtr sender = factory();
    if (!sender)
        SetLastErrorText(InternalErrorText());
    return sender;
}

bool MessageSenderRegistry::IsRegistered(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    return factories_.contains(name);
}

} // namespace SendDaemon
