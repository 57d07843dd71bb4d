/*
 * Turns each accepted member into a recipient through the messenger and keeps the job it returns
 * for the next member. A flush saves that job before the commit; a discard lets it go before the
 * messenger's work is dropped. After either one, the next Send starts with no open job.
 */
#include "fupdaemon/MessengerBasedFupSender.h"

#include <stdexcept>
#include <utility>

namespace FupDaemon {

MessengerBasedFupSender::MessengerBasedFupSender(std::shared_ptr<TargetListInfo> list,
                                                 IMessenger& messenger,
                                                 DiscardMessengerWork discard)
    : list_(std::move(list)), messenger_(messenger), discard_(std::move(discard))
{
    // Without it a failed list's recipients would reach the next list's commit.
    if (!discard_)
        throw std::invalid_argument("MessengerBasedFupSender: no way to discard");
}

bool MessengerBasedFupSender::Send(const std::string& followUpName,
                                   const DataLayer::CMessageInMem& message,
                                   const MemberDaemon::MemberRecord& member)
{
    if (!messenger_.CanSendTo(member.GetEmail()))
        return false;
    StringList guids(list_->GetListGuids(), StringList::kUserSeparators);
    StringList accountIds = list_->GetOutAccountIds();
    std::string variables = list_->GetListVariables();
    std::string address = list_->GetListAddress();
    // The open job goes in and the returned one replaces it, so the handle follows the messenger's
    // choice of job.
    openJob_ = messenger_.SendFollowUp(followUpName, message, member, address, variables, guids,
                                       accountIds, openJob_);
    return true;
}

void MessengerBasedFupSender::Flush()
{
    if (openJob_) {
        openJob_->Save();
        // Released before the commit, so that a failing commit leaves no saved job open here.
        openJob_.reset();
    }
    messenger_.Commit();
}

void MessengerBasedFupSender::Discard()
{
    openJob_.reset();
    discard_();
}

MessengerBasedFupSenderFactory::MessengerBasedFupSenderFactory(IMessenger& messenger,
                                                               DiscardMessengerWork discard)
    : messenger_(messenger), discard_(std::move(discard))
{
}

// Senders share the messenger and get a copy of the discard action; an empty action throws here,
// not when the factory is made.
std::shared_ptr<FupSender>
MessengerBasedFupSenderFactory::Create(const std::shared_ptr<TargetListInfo>& list)
{
    return std::make_shared<MessengerBasedFupSender>(list, messenger_, discard_);
}

} // namespace FupDaemon
