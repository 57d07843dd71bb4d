/*
 * Hands its own copy of a message to the messenger, then keeps the subject for the log. Execute
 * empties the message and rule it sends from, so it must run just once per command.
 */
#include "applydaemon/ForwardMessageCommand.h"

#include <vector>

namespace ApplyDaemon {

ForwardMessageCommand::ForwardMessageCommand(const CMessage& message,
                                             const DataLayer::CRuleInMem& rule,
                                             const DataLayer::CMailingList& list,
                                             const EmailAddress& listAddress, IMessenger& messenger)
    : message_(message), list_(list), rule_(rule), messenger_(messenger), listAddress_(listAddress)
{
}

bool ForwardMessageCommand::Execute()
{
    // Read before the message is emptied below.
    subject_ = message_.GetSubject();
    const DataLayer::CAddressesInMem& addresses = rule_.GetForwardAddresses();
    std::vector<std::string> addressLines(addresses.begin(), addresses.end());
    messenger_.ForwardMessage(message_, list_, rule_.GetForwardToActiveMembers() != 0,
                              rule_.GetForwardToInactiveMembers() != 0, addressLines,
                              listAddress_.GetAddress());
    // Only the subject is needed from here on, for the action log.
    rule_ = DataLayer::CRuleInMem();
    message_ = CMessage();
    // An exception from the messenger skips this, so the filter does not queue a forward that
    // failed.
    return true;
}

void ForwardMessageCommand::Accept(FilterCommandVisitor& visitor) const
{
    visitor.Visit(*this);
}

} // namespace ApplyDaemon
