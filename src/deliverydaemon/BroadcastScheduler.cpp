/*
 * Carries a broadcast from scheduling to dispatch and wires the two stores that do this into the
 * engine's registry. A row enters the mapper only after the dispatcher has accepted the broadcast,
 * and leaves it only when the dispatcher reports that it is done with. The scheduler's factory
 * looks the dispatcher up in its slot, so the dispatcher has to be there first.
 */
#include "deliverydaemon/BroadcastScheduler.h"

#include "engine/MailingListsStore.h"
#include "utility/log/Log.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <memory>

namespace DeliveryDaemon {

namespace {

template <typename Store> Store& SlotStoreAs(EngineContext& context, EngineStoreSlot slot)
{
    auto* store = dynamic_cast<Store*>(context.GetSlotStore(slot));
    // The pointer cast gives null both for an empty slot and for a store of another type, so
    // either one ends in the Internal error.
    if (!store)
        ThrowZqkException(InternalErrorText(), 0);
    return *store;
}

} // namespace

Scheduler::Scheduler(const std::filesystem::path& databasePath, Dispatcher& dispatcher)
    : dispatcher_(dispatcher)
{
    Reopen(databasePath);
}

void Scheduler::Schedule(const ScheduledBroadcast& broadcast)
{
    dispatcher_.Schedule(broadcast);
    mapper_.Insert(broadcast);
}

// A row goes only once its broadcast's recipients are committed: a kill -9 in between leaves
// the row, and the dispatcher then finds the recipients in its job and adds none again.
void Scheduler::DispatchDue()
{
    std::vector<ScheduledBroadcastRecord> due =
        mapper_.GetDue([this](std::int64_t id, const std::string& error) {
            std::lock_guard lock(setAsideMutex_);
            // insert reports true only for an id not yet in the set, so a bad row met again on
            // later calls is logged the first time only.
            if (setAside_.insert(id).second) {
                WriteLog(LogLevel::Error,
                         "A scheduled message to subscribers (row %lld of %s) cannot be read and "
                         "is set aside: %s.",
                         static_cast<long long>(id), path_.filename().c_str(), error.c_str());
            }
        });
    for (const ScheduledBroadcastRecord& record : due) {
        // False keeps the row, so a later call finds the broadcast due again.
        if (dispatcher_.Dispatch(record.broadcast))
            mapper_.Delete(record.id);
    }
}

void Scheduler::Reopen(const std::filesystem::path& databasePath)
{
    path_ = databasePath;
    mapper_.Open(databasePath);
}

void Scheduler::Close()
{
    mapper_.Close();
}

void Scheduler::Reopen()
{
    // The argument is path_ itself; the other overload then assigns it to itself, which changes
    // nothing.
    Reopen(path_);
}

void RegisterBroadcastStores(EngineRegistry& registry)
{
    registry.RegisterStore(EngineStoreSlot::BroadcastDispatcher, [](EngineContext& context) {
        auto& lists = SlotStoreAs<MailingListsStore>(context, EngineStoreSlot::MailingLists);
        return std::make_unique<BroadcastDispatcher>(
            context.GetBlockedAddresses(),
            SlotStoreAs<IJobStore>(context, EngineStoreSlot::JobStore),
            SlotStoreAs<ITemplateJobDeleter>(context, EngineStoreSlot::JobStore),
            context.GetTemplateRepository(), lists.GetLists());
    });
    registry.RegisterStore(EngineStoreSlot::BroadcastScheduler, [](EngineContext& context) {
        return std::make_unique<Scheduler>(
            context.GetDataFolder() / "scheduler.db3",
            SlotStoreAs<BroadcastDispatcher>(context, EngineStoreSlot::BroadcastDispatcher));
    });
}

Scheduler& GetBroadcastScheduler(EngineRegistry& registry)
{
    return registry.GetStore<Scheduler>(EngineStoreSlot::BroadcastScheduler);
}

} // namespace DeliveryDaemon
