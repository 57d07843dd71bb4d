/*
 * Appends a record, then fills it in field by field, and later deletes it by the index the append
 * returned. By then that index may name another record, so address and source are compared before
 * anything is deleted.
 */
#include "applydaemon/ListActionLog.h"

#include "engine/PtimeToCTime.h"
#include "utility/time/Clock.h"

#include <mutex>

namespace ApplyDaemon {

int AppendActionRecord(DataLayer::CMailingList& list, const std::string& email,
                       const std::string& source, DataLayer::CAction::Type type)
{
    DataLayer::CActions actions = list.GetActions();
    int index = actions.Append(true);
    DataLayer::CAction action = actions.GetAt(index);
    action.SetEmail(email);
    action.SetTime(PtimeToCTime(Clock::Instance().Now()));
    action.SetSource(source);
    action.SetType(type);
    return index;
}

void RemoveActionRecord(DataLayer::CMailingList& list, int index, const std::string& email,
                        const std::string& source)
{
    if (index < 0)
        return;
    DataLayer::CActions actions = list.GetActions();
    // Held across the range check, the comparison and the deletion, so that the index means the
    // same record throughout.
    std::lock_guard lock(actions.GetMutex());
    if (index >= actions.GetCount())
        return;
    DataLayer::CAction action = actions.GetAt(index);
    if (!action.IsDeleted() && action.GetEmail() == email && action.GetSource() == source)
        action.Delete();
}

} // namespace ApplyDaemon
