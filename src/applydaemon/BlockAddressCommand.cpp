/*
 * Blocks one address in the shared store and remembers in added_ whether this command put it
 * there, which decides what Undo removes.
 */
#include "applydaemon/BlockAddressCommand.h"

#include "applydaemon/CommandAddress.h"
#include "applydaemon/ParseFieldRule.h"
#include "utility/log/Log.h"

namespace ApplyDaemon {

BlockAddressCommand::BlockAddressCommand(const EmailAddress& address,
                                         DataLayer::BlockedAddressMapper& blocked)
    : blocked_(blocked), address_(address)
{
}

bool BlockAddressCommand::Execute()
{
    const std::string text = address_.Format();
    if (!IsOneValidAddress(text)) {
        WriteLog(LogLevel::Warning, "Cannot block \"%s\": not one valid e-mail address.\n",
                 CleanFieldValue(text).c_str());
        return false;
    }
    // An address already present leaves added_ as it was, so running Execute twice still lets Undo
    // remove its own entry.
    if (!blocked_.Contains(text)) {
        blocked_.Add(text);
        added_ = true;
    }
    return true;
}

void BlockAddressCommand::Undo()
{
    if (added_)
        blocked_.Remove(address_.Format());
    // Cleared so that a second Undo removes nothing.
    added_ = false;
}

void BlockAddressCommand::Accept(FilterCommandVisitor& visitor) const
{
    visitor.Visit(*this);
}

} // namespace ApplyDaemon
