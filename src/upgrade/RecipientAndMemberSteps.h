// Steps 8 to 10: blocked addresses out of unsent job recipients; old members' subscription and
// follow-up columns from the action log; jobs named by their kind and members whose follow-up
// waits in the outbox marked as queued.
#pragma once

#include "upgrade/UpgradeDriver.h"

#include <string>

namespace Upgrade {

void UpgradeSchemaFrom8To9(ProgressHandler& progress);

// The subscription time of an old member is that of its earliest action in the list's action
// log (the last among its equal keys in the index), its last reply time when it has none;
// "(stopped)" as the current follow-up becomes the stopped flag, any other current follow-up the
// status "sent".
void UpgradeSchemaFrom9To10(ProgressHandler& progress);

// The name of a job by its kind; `followUpName` is the name of the follow-up whose message the
// job sends ("" when none). The old name when no kind's prefix matches.
std::string JobNameByKind(const std::string& oldName, const std::string& followUpName);

void UpgradeSchemaFrom10To11(ProgressHandler& progress);

} // namespace Upgrade
