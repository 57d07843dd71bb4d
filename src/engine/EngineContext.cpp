/*
 * Builds the stores as members of one object, then starts those in slots once the last of them
 * exists, so a Start may use a store built after its own. Slot stores come from builder functions
 * that are handed the context while it is still under construction; the others are made here on
 * paths below the data folder. Closing and reopening walk the members in orders of their own and
 * pass over empty slots.
 */
#include "engine/EngineContext.h"

#include "utility/runtime/ZqkException.h"

#include <exception>

namespace {

// The rules engine and the options page report failures of this store as user-facing errors.
void OpenBannedContent(BannedContentStore& store, const std::filesystem::path& path)
{
    // Only the type changes: the text of the original error is kept. An exception not derived from
    // std::exception passes through as it is.
    try {
        store.Open(path);
    } catch (const std::exception& error) {
        ThrowZqkException(error.what(), 0);
    }
}

std::unique_ptr<BannedContentStore> MakeBannedContent(const std::filesystem::path& path)
{
    auto store = std::make_unique<BannedContentStore>();
    OpenBannedContent(*store, path);
    return store;
}

void CloseSlot(const std::unique_ptr<IEngineStore>& store)
{
    if (store)
        store->Close();
}

void ReopenSlot(const std::unique_ptr<IEngineStore>& store)
{
    if (store)
        store->Reopen();
}

} // namespace

// The order of the member declarations decides what runs first, not this list: dataFolder_ leads
// because PathOf reads it, and templates_ and signals_ exist before the stores that take their
// addresses.
EngineContext::EngineContext(const std::filesystem::path& dataFolder,
                             const EngineStoreBuilders& builders)
    : dataFolder_(dataFolder), templates_(PathOf("messages.db3")),
      mailingLists_(BuildSlot(EngineStoreSlot::MailingLists, builders)),
      sendDaemon_(BuildSlot(EngineStoreSlot::SendDaemon, builders)),
      incomingMailManager_(BuildSlot(EngineStoreSlot::IncomingMailManager, builders)),
      trackingIds_(PathOf("SMI.DAT"), false, &templates_),
      blockedAddresses_(PathOf("blocked.db3"), &signals_),
      bannedContent_(MakeBannedContent(PathOf("banned.db3"))),
      outgoingMailQueue_(BuildSlot(EngineStoreSlot::OutgoingMailQueue, builders)),
      jobStore_(BuildSlot(EngineStoreSlot::JobStore, builders)),
      broadcastDispatcher_(BuildSlot(EngineStoreSlot::BroadcastDispatcher, builders)),
      broadcastScheduler_(BuildSlot(EngineStoreSlot::BroadcastScheduler, builders))
{
    for (std::size_t slot = 0; slot < kEngineStoreSlotCount; ++slot) {
        if (IEngineStore* store = GetSlotStore(static_cast<EngineStoreSlot>(slot)))
            store->Start();
    }
}

EngineContext::~EngineContext() = default;

EngineContext::SlotStore EngineContext::BuildSlot(EngineStoreSlot slot,
                                                  const EngineStoreBuilders& builders)
{
    // An unset builder leaves the slot null. A builder may touch only members declared before its
    // own slot: the one for OutgoingMailQueue can ask for SendDaemon, but jobStore_ is not
    // constructed yet at that moment.
    const EngineStoreBuilder& builder = builders[static_cast<std::size_t>(slot)];
    return builder ? builder(*this) : nullptr;
}

std::filesystem::path EngineContext::PathOf(const char* fileName) const
{
    return dataFolder_ / fileName;
}

IEngineStore* EngineContext::GetSlotStore(EngineStoreSlot slot) const
{
    // A slot added to the enumeration needs a case here, or it reads as empty and the constructor
    // never starts its store.
    switch (slot) {
    case EngineStoreSlot::MailingLists:
        return mailingLists_.get();
    case EngineStoreSlot::SendDaemon:
        return sendDaemon_.get();
    case EngineStoreSlot::IncomingMailManager:
        return incomingMailManager_.get();
    case EngineStoreSlot::OutgoingMailQueue:
        return outgoingMailQueue_.get();
    case EngineStoreSlot::JobStore:
        return jobStore_.get();
    case EngineStoreSlot::BroadcastDispatcher:
        return broadcastDispatcher_.get();
    case EngineStoreSlot::BroadcastScheduler:
        return broadcastScheduler_.get();
    }
    return nullptr;
}

// The change signals, the rules engine's state and the outgoing queue hold no files and stay.
void EngineContext::CloseStores()
{
    CloseSlot(mailingLists_);
    trackingIds_.Close();
    templates_.Close();
    CloseSlot(incomingMailManager_);
    CloseSlot(sendDaemon_);
    CloseSlot(jobStore_);
    blockedAddresses_.Close();
    bannedContent_->GetDatabase().CloseAllConnections();
    CloseSlot(broadcastScheduler_);
    CloseSlot(broadcastDispatcher_);
}

void EngineContext::ReopenStores()
{
    // The stores held directly are given their paths again, while a slot store gets none and has
    // to know its own files.
    blockedAddresses_.Open(PathOf("blocked.db3"));
    OpenBannedContent(*bannedContent_, PathOf("banned.db3"));
    ReopenSlot(mailingLists_);
    trackingIds_.Open(PathOf("SMI.DAT"));
    templates_.Open(PathOf("messages.db3"));
    ReopenSlot(incomingMailManager_);
    ReopenSlot(sendDaemon_);
    ReopenSlot(jobStore_);
    ReopenSlot(broadcastScheduler_);
    ReopenSlot(broadcastDispatcher_);
}
