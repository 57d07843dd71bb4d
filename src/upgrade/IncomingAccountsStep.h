// The first part of step 0: one POP3 account of incoming.db3 per distinct set of POP3 settings
// that the schema-0 lists carried, each list bound to its account (list column 46), and the
// UIDs the lists had seen copied to their account (from the inbox folder of every list of the
// account, each UID once).
#pragma once

#include "upgrade/UpgradeDriver.h"

namespace Upgrade {

// An account of the same host, login and password that an earlier, interrupted run made is
// used again rather than a second one polling the same mailbox. The old inbox folders whose
// UIDs were copied are deleted; one whose UIDs were not is kept and named in a note.
void UpgradeReceiveDaemonFrom0To1(ProgressHandler& progress);

} // namespace Upgrade
