// One run of the engine's drive of the send daemon: dispatch steps over every outgoing account
// until ten seconds pass without work (or, continuous, until the engine is paused or asked to
// stop), keeping the senders' protocol trace in step with the debug setting, then the count of
// messages that went out is logged and posted, and the count of those a sending limit held back
// is logged.
#pragma once

#include <functional>
#include <string>

class CSendDaemonMessageHandler;
namespace SendDaemon {
class CSendDaemon;
}

// The count of messages held back by a sending limit since some start; false when it cannot tell.
// The send daemon holds nothing back: the limits are the job store's throttle, which keeps
// recipients from the outbox, so the count comes from there.
using UnsentCountSource = std::function<bool(int& count)>;

// True when the run ended without an abort. The handler is registered with the daemon for the
// run and removed again, also when the run throws. Without a source no held-back count is logged.
bool RunSendLoop(SendDaemon::CSendDaemon& daemon, CSendDaemonMessageHandler& handler,
                 bool continuous, const UnsentCountSource& unsentCount = {});

// "DebugMode" "True" with "DebugModeDir" the data folder on every outgoing account, or "False".
void SetDebugModeOnAllAccounts(bool on, SendDaemon::CSendDaemon& daemon);
void PushDebugModeToSendDaemon(bool on, const std::string& accountId,
                               SendDaemon::CSendDaemon& daemon);
