// The engine's one set of change signals through which the data stores announce what changed, so
// that pending outgoing mail can follow (a removed member gets nothing more from that list, a
// blocked address nothing at all). Created once with the engine's stores and kept until exit;
// each store holds a pointer and does not own it.
//
// Firing calls the connected slots on the firing thread in connection order; a signal without
// slots does nothing. The stores expect nothing back.
#pragma once

// Connecting a slot compares an empty optional group key; GCC's sanitizer builds take that for a
// read of an uninitialised value. The warning is false and would show wherever slots connect.
#pragma GCC diagnostic push
#ifndef __clang__ // a GCC warning that clang does not know
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/signals2/signal.hpp>
#pragma GCC diagnostic pop

#include <functional>
#include <string>

namespace DataLayer {
class CMailingList;
}

struct DataChangeSignals {
    // Handed on with the end of a bulk operation: the listener's long work may report progress.
    using ProgressFunction = std::function<void()>;

    // The member store, around a bulk deletion of members.
    boost::signals2::signal<void()> BeginRemoveMembers;
    boost::signals2::signal<void(const ProgressFunction&)> EndRemoveMembers;
    // The member store, per removed member: e-mail address, owner id (the list's GUID).
    boost::signals2::signal<void(const std::string&, const std::string&)> MemberRemoved;

    // The blocked-address store: per address added, and around adding several.
    boost::signals2::signal<void(const std::string&)> BlockedAddressAdded;
    boost::signals2::signal<void()> BlockedBatchBegin;
    boost::signals2::signal<void()> BlockedBatchEnd;

    // The mailing lists store: before a list is deleted, when all list records were removed, and
    // when a list's name is set (list GUID, new name).
    boost::signals2::signal<void(DataLayer::CMailingList&, const ProgressFunction&)> ListDeleting;
    boost::signals2::signal<void()> ListsCleared;
    boost::signals2::signal<void(const std::string&, const std::string&)> ListRenamed;
    // A follow-up record whose name changed: template URI, new name.
    boost::signals2::signal<void(const std::string&, const std::string&)> FollowUpRenamed;
};
