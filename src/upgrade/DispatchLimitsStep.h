// Step 6: the old per-server sending limits become throttle rules of the outgoing accounts on
// those servers, with the last hour's dispatches carried over; the user is shown what changed
// from the older version.
#pragma once

#include "upgrade/UpgradeDriver.h"

#include <string>

namespace Upgrade {

// The notes this version adds about the change from the older version.
std::string VersionChangeNotes();

// A "checker.cfg" that cannot be read is kept where it is and named in a note; the step still
// completes.
void UpgradeSchemaFrom6To7(ProgressHandler& progress);

} // namespace Upgrade
