// Forwards a prepared copy of a received message to the list's members (active, inactive or
// both, as the rule says) and to the rule's forward addresses, through the messenger. The mail
// stays in the messenger's transaction until the filter commits it; a discard drops it, so Undo
// does nothing.
#pragma once

#include "applydaemon/FilterCommand.h"
#include "applydaemon/IMessenger.h"

#include "datalayer/CMailingList.h"
#include "datalayer/CRuleInMem.h"
#include "mime/Message.h"
#include "utility/address/EmailAddress.h"

#include <string>

namespace ApplyDaemon {

class ForwardMessageCommand : public FilterCommand {
public:
    // The messenger must outlive the command.
    ForwardMessageCommand(const CMessage& message, const DataLayer::CRuleInMem& rule,
                          const DataLayer::CMailingList& list, const EmailAddress& listAddress,
                          IMessenger& messenger);

    // The forwarded copy's subject, recorded by Execute.
    const std::string& GetSubject() const { return subject_; }

    bool Execute() override;
    void Undo() override {}
    void Accept(FilterCommandVisitor& visitor) const override;

private:
    CMessage message_;
    DataLayer::CMailingList list_;
    DataLayer::CRuleInMem rule_;
    IMessenger& messenger_;
    std::string subject_;
    EmailAddress listAddress_;
};

} // namespace ApplyDaemon
