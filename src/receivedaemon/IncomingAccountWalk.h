// Which incoming accounts the stages of the mail cycle visit: every account of the store, in the
// store's order, and of those only the ones that some list reads mail from.
#pragma once

#include "receivedaemon/Account.h"
#include "receivedaemon/AccountMapper.h"

#include "datalayer/CMailingList.h"

#include <cstdint>
#include <functional>

// Whether a list that is not deleted, enabled and active at this moment reads mail from the
// account. The lists are scanned in order under their lock, stopping at the first match.
bool IsAccountInUse(const DataLayer::CMailingLists& lists, std::int64_t accountId);

// Loads each account of the store in turn and hands it with its id to the function. An account that
// is gone meanwhile is passed over; one that cannot be loaded (an unknown type, a damaged row) is
// logged as an error and passed over, so the others are still served. What the function raises
// passes on.
void ForEachIncomingAccount(
    ReceiveDaemon::Implementation::AccountMapper& accounts,
    const std::function<void(std::int64_t, ReceiveDaemon::Account&)>& function);
