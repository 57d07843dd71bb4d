/*
 * Turns the queued addresses into confirmation jobs through one messenger and commits them at the
 * end.
 */
#include "lists/OptInConfirmationSender.h"

#include "applydaemon/MailingListAddress.h"
#include "deliverydaemon/Messenger.h"
#include "receivedaemon/IncomingMailManager.h"

OptInConfirmationSender::OptInConfirmationSender(EngineRegistry& registry,
                                                 DataLayer::CMailingList list)
    : registry_(registry), list_(std::move(list))
{
}

void OptInConfirmationSender::SendAll()
{
    // The sender address depends on the list alone, so it is worked out once for all recipients.
    const std::string listAddress =
        ApplyDaemon::GetMailingListAddress(GetIncomingMailManager(registry_), list_).GetAddress();
    DeliveryDaemon::Messenger messenger(
        registry_.GetBlockedAddresses(),
        registry_.GetStore<DeliveryDaemon::IJobStore>(EngineStoreSlot::JobStore),
        registry_.GetTemplateRepository());
    for (const std::string& address : recipients_)
        messenger.SendOptInConfirmation("Opt-in confirmation", message_, address, listAddress,
                                        list_);
    messenger.Commit();
    // Cleared last: if composing or committing throws, the addresses are still queued.
    recipients_.clear();
}
