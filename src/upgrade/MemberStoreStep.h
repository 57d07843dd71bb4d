// Step 11: every list's old members into the member store.
#pragma once

#include "upgrade/UpgradeDriver.h"

namespace Upgrade {

// Per live list: the custom-field columns it needs (one per name ignoring case), its live old
// members in one insert, then the old table cleared. A list whose members are in the store
// already (an earlier run failed before clearing; the insert is one transaction, so all are)
// has its old table cleared only. A table holding records that could not be converted is kept,
// with a note naming the list.
void UpgradeSchemaFrom11To12(ProgressHandler& progress);

} // namespace Upgrade
