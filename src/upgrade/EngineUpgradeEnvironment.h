// The upgrade environment of the running application: the stored number in the main settings,
// the jobs and incoming-account databases of the data folder, the engine registry's stores.
#pragma once

#include "upgrade/UpgradeDriver.h"

namespace Upgrade {

// Conversion steps are added as they are built; a stored number without its step stops the
// upgrade with an error note rather than skip it.
UpgradeEnvironment MakeEngineUpgradeEnvironment();

} // namespace Upgrade
