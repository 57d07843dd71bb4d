// One run of the engine's drive of the send daemon: dispatch steps over every outgoing account
// until ten seconds pass without work (or, continuous, until the engine is paused or asked to
// stop), keeping the senders' protocol trace in step with the debug setting, then the count of
// messages that went out is logged and posted.
#pragma once

#include <string>

class CSendDaemonMessageHandler;
namespace SendDaemon {
class CSendDaemon;
}

// True when the run ended without an abort. The handler is registered with the daemon for the
// run and removed again, also when the run throws.
bool RunSendLoop(SendDaemon::CSendDaemon& daemon, CSendDaemonMessageHandler& handler,
                 bool continuous);

// "DebugMode" "True" with "DebugModeDir" the data folder on every outgoing account, or "False".
void SetDebugModeOnAllAccounts(bool on, SendDaemon::CSendDaemon& daemon);
void PushDebugModeToSendDaemon(bool on, const std::string& accountId,
                               SendDaemon::CSendDaemon& daemon);
