// The follow-up sender of the run: each due member becomes a recipient of the follow-up's job
// through the messenger, and a flush saves the open job and commits the messenger's work into
// the main stores. Consecutive members with the same follow-up share one job handle.
#pragma once

#include "fupdaemon/FupFactories.h"
#include "fupdaemon/FupSender.h"
#include "fupdaemon/TargetListInfo.h"

#include "deliverydaemon/FollowUpMessenger.h"

#include <functional>
#include <memory>

namespace FupDaemon {

// Drops the messenger's uncommitted work (DeliveryDaemon::Messenger::Discard).
using DiscardMessengerWork = std::function<void()>;

class MessengerBasedFupSender : public FupSender {
public:
    // The messenger must outlive the sender.
    MessengerBasedFupSender(std::shared_ptr<TargetListInfo> list, IMessenger& messenger,
                            DiscardMessengerWork discard);

    bool Send(const std::string& followUpName, const DataLayer::CMessageInMem& message,
              const MemberDaemon::MemberRecord& member) override;
    // Saves the open job, then commits the messenger, whose failure leaves its work in place
    // for Discard.
    void Flush() override;
    // Forgets the open job unsaved and drops the messenger's uncommitted work.
    void Discard() override;

private:
    std::shared_ptr<DeliveryDaemon::IJob> openJob_;
    std::shared_ptr<TargetListInfo> list_;
    IMessenger& messenger_;
    DiscardMessengerWork discard_;
};

class MessengerBasedFupSenderFactory : public FupSenderFactory {
public:
    MessengerBasedFupSenderFactory(IMessenger& messenger, DiscardMessengerWork discard);

    std::shared_ptr<FupSender> Create(const std::shared_ptr<TargetListInfo>& list) override;

private:
    IMessenger& messenger_;
    DiscardMessengerWork discard_;
};

} // namespace FupDaemon
