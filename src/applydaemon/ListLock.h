// The way every rule-set and list-setting operation runs: holding the list's lock (the store's
// re-entrant table mutex) from start to end, raising nothing. Store errors become a false result
// with the reason as the calling thread's last error.
#pragma once

#include "datalayer/CSSItem.h"
#include "utility/runtime/LastError.h"

#include <mutex>
#include <utility>

namespace ApplyDaemon {

// Runs `work`, which returns a flag, under the list's lock; false when it returned false or raised.
template <typename Work>
bool WithListLock(const char* name, const DataLayer::CSSItem& list, Work&& work)
{
    bool result = false;
    bool ran = CallEx(name, [&] {
        std::lock_guard lock(list.GetMutex());
        result = std::forward<Work>(work)();
    });
    return ran && result;
}

} // namespace ApplyDaemon
