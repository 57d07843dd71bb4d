/*
 * Hands a rule's predefined message to the messenger and keeps the subject for later readers. The
 * command holds the rule, list and variables as members, so Execute needs nothing but the
 * messenger from outside. Execute empties the rule when it is done, so it is meant to run once,
 * and GetSubject has its value only afterwards.
 */
#include "applydaemon/SendMessageCommand.h"

#include <vector>

namespace ApplyDaemon {

namespace {

constexpr const char* kJobName = "Predefined message";

} // namespace

SendMessageCommand::SendMessageCommand(const DataLayer::CRuleInMem& rule,
                                       const DataLayer::CMailingList& list,
                                       const std::string& savedVariables,
                                       const EmailAddress& listAddress, IMessenger& messenger)
    : list_(list), rule_(rule), savedVariables_(savedVariables), messenger_(messenger),
      listAddress_(listAddress)
{
}

bool SendMessageCommand::Execute()
{
    const DataLayer::CMessageInMem& message = rule_.GetPredefinedMessage();
    // Must be read before rule_ is replaced below, because the subject is asked for after that.
    subject_ = message.GetMessage().GetSubject();
    const DataLayer::CAddressesInMem& addresses = rule_.GetPredefinedMessageAddresses();
    std::vector<std::string> addressLines(addresses.begin(), addresses.end());
    messenger_.SendMessage(message, list_, rule_.GetSendToActiveMembers() != 0,
                           rule_.GetSendToInactiveMembers() != 0, StringList(), addressLines,
                           listAddress_.GetAddress(), kJobName, savedVariables_);
    // Only the subject is needed from here on, for the action log.
    rule_ = DataLayer::CRuleInMem();
    return true;
}

void SendMessageCommand::Accept(FilterCommandVisitor& visitor) const
{
    visitor.Visit(*this);
}

} // namespace ApplyDaemon
