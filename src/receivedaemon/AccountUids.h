// What a receiver needs to consult and change the UID list of one account without knowing the
// account store: the account id and the store's UidMapper. A plain value; the mapper outlives it
// (it lives as long as the store, across reopening).
#pragma once

#include "receivedaemon/UidMapper.h"

#include <cstdint>

namespace ReceiveDaemon::Implementation {

struct AccountUids {
    std::int64_t accountId = -1;
    UidMapper* uidMapper = nullptr;

    void ForEachUid(const UidMapper::UidFunction& function) const
    {
        uidMapper->ForEachUid(accountId, function);
    }
};

} // namespace ReceiveDaemon::Implementation
