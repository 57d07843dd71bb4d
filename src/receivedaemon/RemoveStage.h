// The removal stage, the last of a mail cycle: every incoming account that some active list reads
// from deletes from its server the messages that processing flagged for removal and those its
// mode does not keep, then drops its processed messages from the inbox (Account::
// DeleteProcessedMessages). A message the rules have not run over, or one stored cut at the size
// limit, never leaves the server. Status 13 is posted with each account's count.
//
// A failing account is logged and the others are still cleaned. Runs on the main engine thread.
#pragma once

#include "receivedaemon/IncomingMailManager.h"

#include "datalayer/CMailingList.h"

// The whole stage; false when the engine was paused or asked to stop by its end. A pause or stop
// before an account is cleaned raises the user-facing exception "User cancel".
bool RemoveProcessedMessages(const DataLayer::CMailingLists& lists, IncomingMailManager& manager);
