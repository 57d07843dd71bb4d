// The stores of the engine's context that components of their own provide: the mailing lists,
// the send daemon, the incoming mail manager, the outgoing mail queue, the job store, and the
// broadcast dispatcher and scheduler. Each component registers a builder for its slot with the
// registry at start-up, before the context is built; the engine fixes where each slot stands in
// the orders of building, closing and reopening, so no store needs the engine to know its type.
// A slot without a builder stays empty.
#pragma once

#include <cstddef>

// In the order the context builds them; a builder may use every store built before its own.
enum class EngineStoreSlot : std::size_t {
    MailingLists,        // LISTS.CST with the member store
    SendDaemon,          // the outbox "Mail/Outbox"
    IncomingMailManager, // incoming.db3
    OutgoingMailQueue,   // over the send daemon
    JobStore,            // jobs.db3
    BroadcastDispatcher, // over the blocked addresses, job store, templates and lists
    BroadcastScheduler,  // scheduler.db3
};
inline constexpr std::size_t kEngineStoreSlotCount = 7;

class IEngineStore {
public:
    virtual ~IEngineStore() = default;

    // Runs once every store of the context is built, in slot order (the send daemon initialises
    // its outbox, the job store matches its recipients with the outbox). A failure fails the
    // whole build.
    virtual void Start() {}
    // Closes the store; the object stays and later Reopen opens it again on the same files.
    virtual void Close() = 0;
    virtual void Reopen() = 0;
};
