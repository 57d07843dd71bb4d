// The records the member commands write into a list's action log ("N.ACL"): one per member they
// added or removed, and its removal again when the command is undone.
#pragma once

#include "datalayer/CAction.h"
#include "datalayer/CMailingList.h"

#include <string>

namespace ApplyDaemon {

// Appends a record with the address, the current time, the source text and the type; returns
// its index. A kill -9 between the append and the last field leaves a record with the fields
// written so far (the action report shows it with empty fields); the member change itself is
// already stored.
int AppendActionRecord(DataLayer::CMailingList& list, const std::string& email,
                       const std::string& source, DataLayer::CAction::Type type);
// Flags the record at the index deleted when it still holds that address and source (a pack of
// the log since may have moved it); nothing for -1.
void RemoveActionRecord(DataLayer::CMailingList& list, int index, const std::string& email,
                        const std::string& source);

} // namespace ApplyDaemon
