#include "datalayer/KeptActionLogs.h"

#include "datalayer/TableChangeEpoch.h"

#include <mutex>

namespace DataLayer {

void KeptActionLogs::Append(const std::filesystem::path& log, bool readOnly,
                            ITemplateStore* templateStore, const ActionEntry& entry)
{
    std::lock_guard lock(mutex_);
    // The count moves on only at holds that follow another process's hold.
    if (openedInHold_ != CurrentStoreHold()) {
        logs_.clear();
        openedInHold_ = CurrentStoreHold();
    }
    auto kept = logs_.find(log);
    if (kept == logs_.end())
        kept = logs_.emplace(log, CActions(log, readOnly, templateStore)).first;
    try {
        kept->second.AppendWhole(entry);
    } catch (...) {
        logs_.erase(kept); // opened afresh next time
        throw;
    }
}

void KeptActionLogs::Clear()
{
    std::lock_guard lock(mutex_);
    logs_.clear();
}

} // namespace DataLayer
