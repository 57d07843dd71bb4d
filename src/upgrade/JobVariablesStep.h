// Step 7: the merge variables stored with every job recipient rewritten in the current form,
// with the original message's variables emptied for broadcasts and follow-ups.
#pragma once

#include "upgrade/UpgradeDriver.h"

namespace Upgrade {

// One transaction over every recipient, then the jobs database compacted. A recipient whose
// variables cannot be read keeps its text as it is; a note counts them.
void UpgradeSchemaFrom7To8(ProgressHandler& progress);

} // namespace Upgrade
