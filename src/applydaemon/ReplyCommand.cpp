/*
 * Sends one reply and keeps what is needed to take the member's stamp back. Execute checks the
 * address, notes both subjects, hands the reply to the messenger and stamps the member last, so a
 * refused address or an exception from the messenger leaves the stored time alone. It works for
 * one run, since it empties its own copies of the message and the rule. Undo depends on the time
 * Execute saved.
 */
#include "applydaemon/ReplyCommand.h"

#include "applydaemon/CommandAddress.h"
#include "applydaemon/ParseFieldRule.h"

#include "utility/log/Log.h"
#include "utility/time/Clock.h"

namespace ApplyDaemon {

ReplyCommand::ReplyCommand(const CMessage& incoming, const EmailAddress& recipient,
                           const EmailAddress& listAddress, const DataLayer::CRuleInMem& rule,
                           const DataLayer::CMailingList& list, const std::string& savedVariables,
                           IMessenger& messenger)
    : incoming_(incoming), recipient_(recipient), listAddress_(listAddress), list_(list),
      rule_(rule), savedVariables_(savedVariables), messenger_(messenger)
{
}

bool ReplyCommand::Execute()
{
    const std::string recipient = recipient_.Format();
    if (!IsOneValidAddress(recipient)) {
        WriteLog(LogLevel::Warning, "Not replying to \"%s\": not one valid e-mail address.\n",
                 CleanFieldValue(recipient).c_str());
        return false;
    }
    // Both subjects are copied before the resets below empty the objects they come from.
    incomingSubject_ = incoming_.GetSubject();
    replySubject_ = rule_.GetReplyMessage().GetMessage().GetSubject();
    messenger_.Reply(incoming_, rule_.GetReplyMessage(), list_, recipient,
                     listAddress_.GetAddress(), savedVariables_);
    // Only the subjects are needed from here on, for the action log.
    rule_ = DataLayer::CRuleInMem();
    incoming_ = CMessage();
    // Stays empty when the recipient is no member, which leaves Undo nothing to restore.
    previousLastReplyAt_ = SetLastReplyAt(Clock::Instance().Now());
    return true;
}

void ReplyCommand::Undo()
{
    if (previousLastReplyAt_)
        SetLastReplyAt(*previousLastReplyAt_);
    // Makes a second Undo do nothing, so it cannot overwrite a later stamp.
    previousLastReplyAt_.reset();
}

std::optional<boost::posix_time::ptime>
ReplyCommand::SetLastReplyAt(const boost::posix_time::ptime& time)
{
    MemberDaemon::MemberRecordCollection members = list_.GetMembers();
    auto member = members.LoadByEmail(recipient_.GetAddress());
    if (!member)
        return std::nullopt;
    boost::posix_time::ptime previous = member->GetLastReplyAt();
    member->SetLastReplyAt(time);
    members.Update(*member);
    return previous;
}

void ReplyCommand::Accept(FilterCommandVisitor& visitor) const
{
    visitor.Visit(*this);
}

} // namespace ApplyDaemon
