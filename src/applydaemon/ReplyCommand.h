// Replies to a received message with a rule's reply message, through the messenger, and stamps
// the recipient's last-reply time when the recipient is a member of the list (the rule condition
// on the time since the last reply reads it). The reply stays in the messenger's transaction until
// the filter commits it; Undo puts the member's previous last-reply time back.
//
// The recipient usually comes from the received message, so it must be one valid address: for
// any other the command writes a warning and answers false, and nothing is sent.
#pragma once

#include "applydaemon/FilterCommand.h"
#include "applydaemon/IMessenger.h"

#include "datalayer/CMailingList.h"
#include "datalayer/CRuleInMem.h"
#include "mime/Message.h"
#include "utility/address/EmailAddress.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <optional>
#include <string>

namespace ApplyDaemon {

class ReplyCommand : public FilterCommand {
public:
    // The messenger must outlive the command.
    ReplyCommand(const CMessage& incoming, const EmailAddress& recipient,
                 const EmailAddress& listAddress, const DataLayer::CRuleInMem& rule,
                 const DataLayer::CMailingList& list, const std::string& savedVariables,
                 IMessenger& messenger);

    // Both recorded by Execute.
    const std::string& GetIncomingSubject() const { return incomingSubject_; }
    const std::string& GetReplySubject() const { return replySubject_; }

    bool Execute() override;
    void Undo() override;
    void Accept(FilterCommandVisitor& visitor) const override;

private:
    // Sets the time on the list's member with the recipient's address and returns the time it
    // had; nothing when there is no such member.
    std::optional<boost::posix_time::ptime> SetLastReplyAt(const boost::posix_time::ptime& time);

    std::optional<boost::posix_time::ptime> previousLastReplyAt_;
    CMessage incoming_;
    EmailAddress recipient_;
    EmailAddress listAddress_;
    DataLayer::CMailingList list_;
    DataLayer::CRuleInMem rule_;
    std::string savedVariables_;
    IMessenger& messenger_;
    std::string incomingSubject_;
    std::string replySubject_;
};

} // namespace ApplyDaemon
