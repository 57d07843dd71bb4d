// Sends a rule's predefined message to the list's members (active, inactive or both, as the rule
// says) and to the rule's predefined addresses, through the messenger. The mail stays in the
// messenger's transaction until the filter commits it; a discard drops it, so Undo does nothing.
#pragma once

#include "applydaemon/FilterCommand.h"
#include "applydaemon/IMessenger.h"

#include "datalayer/CMailingList.h"
#include "datalayer/CRuleInMem.h"
#include "utility/address/EmailAddress.h"

#include <string>

namespace ApplyDaemon {

class SendMessageCommand : public FilterCommand {
public:
    // The messenger must outlive the command.
    SendMessageCommand(const DataLayer::CRuleInMem& rule, const DataLayer::CMailingList& list,
                       const std::string& savedVariables, const EmailAddress& listAddress,
                       IMessenger& messenger);

    // The predefined message's subject, recorded by Execute.
    const std::string& GetSubject() const { return subject_; }

    bool Execute() override;
    void Undo() override {}
    void Accept(FilterCommandVisitor& visitor) const override;

private:
    DataLayer::CMailingList list_;
    DataLayer::CRuleInMem rule_;
    std::string savedVariables_;
    IMessenger& messenger_;
    std::string subject_;
    EmailAddress listAddress_;
};

} // namespace ApplyDaemon
