// The second part of step 0: one outgoing account (or a direct-delivery account with an SMTP
// account behind it) per distinct set of sending settings that the schema-0 lists carried, the
// lists given their account ids (list column 47) and the accounts' display names made unique.
#pragma once

#include "upgrade/UpgradeDriver.h"

#include <string>

namespace Upgrade {

struct OldListMailSettings;

// The text that tells two lists' sending settings apart; connection limits and the port are
// not part of it. The DNS server of direct delivery is: lists that asked different servers keep
// their own.
std::string SendingKey(const OldListMailSettings& settings);

// The outbox the lists' old queues and settings lay in is moved aside to "Mail/Outbox.old", not
// deleted, so no queued message is lost; a rerun replaces the accounts an earlier run made.
void UpgradeSendDaemonFrom0To1(ProgressHandler& progress);

} // namespace Upgrade
