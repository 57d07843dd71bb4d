// The one place through which every part of the application reaches the stores of the data
// folder. The context (EngineContext.h) is built on the first request for any store, on whatever
// thread asks first, exactly once even when several ask at the same time; a build that fails
// leaves no context, and the next request builds again from the start. Once built, the context
// and every store it returns live until the process ends.
//
// Components that provide stores of their own register a builder for their slot at start-up,
// before the first request. Two slots have their builders from the start: the mailing lists
// (MailingListsStore.h), and the outgoing mail queue, built over the send daemon's store when
// there is one.
#pragma once

#include "engine/EngineContext.h"
#include "engine/EngineStore.h"
#include "engine/MailingListsStore.h"
#include "engine/OutgoingMailQueue.h"

#include "utility/process/ThreadCounter.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <filesystem>
#include <memory>
#include <mutex>

class EngineRegistry {
public:
    // The process's registry, made on the first call and never destroyed.
    static EngineRegistry& Instance();

    // A registry of its own, without a context; the application uses Instance().
    EngineRegistry();
    virtual ~EngineRegistry();
    EngineRegistry(const EngineRegistry&) = delete;
    EngineRegistry& operator=(const EngineRegistry&) = delete;

    // The per-user data folder, created when missing (GetDataFolder of the utilities).
    virtual std::filesystem::path GetDataFolder();

    // Refused with the Internal error once the context exists: the store would miss its place
    // in the order.
    void RegisterStore(EngineStoreSlot slot, EngineStoreBuilder builder);
    // True when a builder was registered for the slot, so that an assembly keeps one a caller
    // put there first.
    bool HasStoreBuilder(EngineStoreSlot slot);

    // The lists of the lists slot; the Internal error while a builder registered in place of the
    // registry's own made another store.
    DataLayer::CMailingLists& GetMailingLists();
    TemplateRepository& GetTemplateRepository();
    DataLayer::CTrackingIds& GetTrackingIds();
    DataLayer::BlockedAddressMapper& GetBlockedAddresses();
    BannedContentStore& GetBannedContent();
    DataChangeSignals& GetDataChangeSignals();
    RuleEngineState& GetRuleEngineState();
    // Raised by the rules when they removed a member from a list.
    UnsubscribeNotification& GetUnsubscribeNotification();
    // The queue over the send daemon's outbox; the Internal error while the send daemon's slot
    // holds no store that serves it.
    OutgoingMailQueue& GetOutgoingMailQueue();
    // The process's thread counter, which the engine threads register with.
    CThreadCounter& GetThreadCounter();
    // The slot's store as the type its builder made; the Internal error when the slot is empty
    // or holds another type.
    template <typename Store> Store& GetStore(EngineStoreSlot slot);

    // Builds the context when there is none, then opens every store again.
    void ReopenStores();
    // Closes every store when the context exists; builds nothing. Called once the engine threads
    // have stopped.
    void CloseStores();

private:
    // The context, built first when there is none.
    EngineContext& Context();

    std::recursive_mutex registryMutex_; // guards context_ and builders_
    std::unique_ptr<EngineContext> context_;
    EngineStoreBuilders builders_;
};

template <typename Store> Store& EngineRegistry::GetStore(EngineStoreSlot slot)
{
    auto* store = dynamic_cast<Store*>(Context().GetSlotStore(slot));
    if (!store)
        ThrowZqkException(InternalErrorText(), 0);
    return *store;
}
