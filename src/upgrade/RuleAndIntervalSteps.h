// Two small conversions of the lists' table files.
#pragma once

#include "upgrade/UpgradeDriver.h"

namespace Upgrade {

// The setting of rule column 57 copied to column 71 in every live rule of every live list.
void UpgradeSchemaFrom4To5(ProgressHandler& progress);

// Follow-up delays from hours (column 3) to minutes (column 4); a record whose column 3 is
// already empty was converted by an earlier, interrupted run and is left as it is.
void UpgradeSchemaFrom5To6(ProgressHandler& progress);

} // namespace Upgrade
