// Step 3: the custom-field values of old members, kept as memo blocks of the member table, moved
// into the list's custom-field store.
#pragma once

#include "upgrade/UpgradeDriver.h"

namespace Upgrade {

// Per live list: the field names of ".MCF" become columns of the store, every readable memo its
// member's value, the opt-in headers "__OptInHeaders". Only once the store has committed are the
// memo references cleared and the memo files deleted; a memo that cannot be read keeps its
// reference and its files, with a note. A store already holding values (an interrupted earlier
// run) is added to, never cleared.
void UpgradeSchemaFrom3To4(ProgressHandler& progress);

} // namespace Upgrade
