/*
 * Builds the objects of one processing run from the registry, lets the processor work through each
 * incoming account in turn, and raises a kept failure at the end. AddProcessingStage wraps that
 * run in a callback, so the mail cycle can start it later with the registry it passes in.
 */
#include "deliverydaemon/ReceivedMailProcessing.h"

#include "deliverydaemon/Messenger.h"
#include "deliverydaemon/StoredMessageProcessor.h"

#include "receivedaemon/IncomingAccountWalk.h"
#include "receivedaemon/IncomingMailManager.h"

#include "applydaemon/Filter.h"

void ProcessNewMessages(EngineRegistry& registry, ApplyRulesProgressHandler* progress)
{
    IncomingMailManager& manager = GetIncomingMailManager(registry);
    DataLayer::CMailingLists& lists = registry.GetMailingLists();
    DataLayer::BlockedAddressMapper& blocked = registry.GetBlockedAddresses();
    // Declared before the filter, which uses it until its end.
    DeliveryDaemon::Messenger messenger(
        blocked, registry.GetStore<DeliveryDaemon::IJobStore>(EngineStoreSlot::JobStore),
        registry.GetTemplateRepository());
    ApplyDaemon::Filter filter(manager, lists, messenger, blocked, registry.GetBannedContent(),
                               registry.GetUnsubscribeNotification());
    // Declared last and so destroyed first: it holds references to the filter and the messenger.
    StoredMessageProcessor processor(lists, filter, messenger, progress);
    ForEachIncomingAccount(manager.GetAccountMapper(),
                           [&](std::int64_t accountId, ReceiveDaemon::Account& account) {
                               processor.ProcessAccountMessages(accountId, account);
                           });
    // Must follow the walk, so that a failure in one account does not keep the others from their
    // turn.
    processor.RaiseFirstFailure();
}

void AddProcessingStage(MailCycleWork& work)
{
    work.processNewMessages = [](EngineRegistry& registry) {
        // Created anew for each run on the callback's own stack; it outlives the call that uses
        // its pointer.
        IncomingMailManager::ProgressHandler progress(GetIncomingMailManager(registry));
        ProcessNewMessages(registry, &progress);
    };
}
