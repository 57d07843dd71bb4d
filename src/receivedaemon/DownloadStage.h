// The download stage of the mail cycle: the new mail of every incoming account that some active
// list reads from goes into the inbox of incoming.db3. While the stage runs, its handlers on the
// incoming mail manager's signals choose the accounts, log each account and message, post status
// 11 for every message received (keeping a copy in the folder "Received" of the data folder while
// Service/SaveIncoming is set) and stop receiving when the engine is paused or asked to stop;
// what was stored before the stop stays, the rest comes with the next cycle.
//
// A failing account is logged and the others are still fetched. Runs on the main engine thread.
#pragma once

#include "receivedaemon/IncomingMailManager.h"

#include "datalayer/CMailingList.h"

#include <cstdint>

// The whole stage; false when the engine was paused or asked to stop by its end. An account
// whose server fails (ReceiveDaemon::Exception) is logged as an error and skipped. Any other
// failure of an account is logged the same way; once the other accounts are done, the first such
// failure is raised again, as the user-facing exception with the same text.
bool DownloadNewMail(const DataLayer::CMailingLists& lists, IncomingMailManager& manager);

// Fetches one account's new mail, when the manager's AccountFilter and AccountStarted signals
// agree, reporting through the manager's signals. An account that is gone does nothing. A failure
// of the server is raised as ReceiveDaemon::Exception carrying the account id; others pass on.
void DownloadAccountMail(IncomingMailManager& manager, std::int64_t accountId);
