// The upgrade environment of the running application: the stored number in the main settings,
// the jobs and incoming-account databases of the data folder, the engine registry's stores.
#pragma once

#include "upgrade/UpgradeDriver.h"

namespace Upgrade {

// Conversion steps are added as they are built; a stored number without its step stops the
// upgrade with an error note rather than skip it.
UpgradeEnvironment MakeEngineUpgradeEnvironment();

// A data folder without a lists table holds nothing of an older release (every release kept its
// lists there): it is given the current schema number, so that a first start converts nothing.
void MarkNewDataFolderCurrent();

} // namespace Upgrade
