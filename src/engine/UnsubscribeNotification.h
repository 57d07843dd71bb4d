// The event raised when a rule or a bounce removed a member from a list: the member's e-mail
// address and the list record. The engine's context owns one and decides what listens; raising
// it calls the connected slots on the raising thread, in connection order.
#pragma once

// Connecting a slot compares an empty optional group key; GCC's sanitizer builds take that for a
// read of an uninitialised value. The warning is false and would show wherever slots connect.
#pragma GCC diagnostic push
#ifndef __clang__ // a GCC warning that clang does not know
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/signals2/signal.hpp>
#pragma GCC diagnostic pop

#include <string>

namespace DataLayer {
class CMailingList;
}

using UnsubscribeNotification =
    boost::signals2::signal<void(const std::string& email, const DataLayer::CMailingList& list)>;
