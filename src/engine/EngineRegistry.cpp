/*
 * Guards one lazily built context, and the table of builders it is made from, with a single mutex.
 * The store getters all go through Context(), so whichever is called first triggers the build.
 * Once the context exists, the builder table is frozen.
 */
#include "engine/EngineRegistry.h"

#include "utility/files/DataFolder.h"

EngineRegistry& EngineRegistry::Instance()
{
    static EngineRegistry* const registry = new EngineRegistry; // outlives every static user
    return *registry;
}

EngineRegistry::EngineRegistry()
{
    // These are defaults: RegisterStore on the same slot replaces them, and HasStoreBuilder
    // already answers true for both.
    builders_[static_cast<std::size_t>(EngineStoreSlot::MailingLists)] = MailingListsBuilder();
    builders_[static_cast<std::size_t>(EngineStoreSlot::OutgoingMailQueue)] =
        OutgoingMailQueueBuilder();
}

EngineRegistry::~EngineRegistry() = default;

std::filesystem::path EngineRegistry::GetDataFolder()
{
    // The qualifier selects the free function; without it this method would call itself without
    // end.
    return ::GetDataFolder();
}

void EngineRegistry::RegisterStore(EngineStoreSlot slot, EngineStoreBuilder builder)
{
    std::lock_guard lock(registryMutex_);
    if (context_)
        ThrowZqkException(InternalErrorText(), 0);
    builders_[static_cast<std::size_t>(slot)] = std::move(builder);
}

bool EngineRegistry::HasStoreBuilder(EngineStoreSlot slot)
{
    std::lock_guard lock(registryMutex_);
    return static_cast<bool>(builders_[static_cast<std::size_t>(slot)]);
}

// The lock is held only while the context is built or looked up; the stores guard themselves
// while callers use them.
EngineContext& EngineRegistry::Context()
{
    std::lock_guard lock(registryMutex_);
    // A builder runs inside this call with context_ still null, and the recursive lock would let
    // its thread in again, so it has to use the context it is handed and not ask the registry for
    // a store.
    if (!context_)
        context_ = std::make_unique<EngineContext>(GetDataFolder(), builders_);
    return *context_;
}

DataLayer::CMailingLists& EngineRegistry::GetMailingLists()
{
    return GetStore<MailingListsStore>(EngineStoreSlot::MailingLists).GetLists();
}

TemplateRepository& EngineRegistry::GetTemplateRepository()
{
    return Context().GetTemplateRepository();
}

DataLayer::CTrackingIds& EngineRegistry::GetTrackingIds()
{
    return Context().GetTrackingIds();
}

DataLayer::BlockedAddressMapper& EngineRegistry::GetBlockedAddresses()
{
    return Context().GetBlockedAddresses();
}

BannedContentStore& EngineRegistry::GetBannedContent()
{
    return Context().GetBannedContent();
}

DataChangeSignals& EngineRegistry::GetDataChangeSignals()
{
    return Context().GetDataChangeSignals();
}

RuleEngineState& EngineRegistry::GetRuleEngineState()
{
    return Context().GetRuleEngineState();
}

UnsubscribeNotification& EngineRegistry::GetUnsubscribeNotification()
{
    return Context().GetUnsubscribeNotification();
}

OutgoingMailQueue& EngineRegistry::GetOutgoingMailQueue()
{
    return GetStore<OutgoingMailQueue>(EngineStoreSlot::OutgoingMailQueue);
}

CThreadCounter& EngineRegistry::GetThreadCounter()
{
    return ::GetThreadCounter();
}

void EngineRegistry::ReopenStores()
{
    // Context() locks again on this thread, which the recursive mutex allows. Without a context,
    // the stores are built and then told to open once more, so opening has to work on a store that
    // is already open.
    std::lock_guard lock(registryMutex_);
    Context().ReopenStores();
}

void EngineRegistry::CloseStores()
{
    std::lock_guard lock(registryMutex_);
    if (context_)
        context_->CloseStores();
}
