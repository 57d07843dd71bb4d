// The dial-up connection of a computer that reaches the Internet by dialling: before each mail
// cycle the engine makes sure a connection exists, and afterwards it may hang up again. The
// dial-up helper (DialUpHelper.h) does the dialling; without one there is no dial-up.
//
// Settings (section "Connection"): Dial 0 never dial, 1 dial when not connected, any other value
// dial every cycle; Default the entry to dial; HangUp non-zero hangs up after each cycle.
//
// Only a connection this program made is hung up: a dial that fails leaves nothing to hang up,
// and neither does a hang-up that succeeded. A stop of the engine (Stop, the exit, the session's
// end) ends a helper the cycle runs at once, and the line is hung up once the engine has stopped
// (MakeHangUpOnStop), in a run of its own bound that no stop cuts short.
#pragma once

#include "engine/DialUpHelper.h"
#include "engine/EngineThreads.h"
#include "engine/MailCycle.h"

#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

class DialUpConnection {
public:
    explicit DialUpConnection(const RasHelperLimits& limits = {}) : limits_(limits) {}

    // Dials when the settings ask for it; false, with "Dial-up failed: " and the reason as the
    // calling thread's last error, when the dial fails. The engine's stop (GetStopToken) ends a
    // helper still running: the dial then fails as stopped.
    bool DialUpIfNeeded();
    // Hangs up the entry dialled last when the settings ask for it; false with the reason as the
    // last error, and the entry stays for the next hang-up. Ended by `stop`, else by its bound
    // (RasHelperLimits::query).
    bool HangUpDialUp(std::stop_token stop = {});
    // The same within RasHelperLimits::hangUpWhileStopping, for a stop that waits for it.
    bool HangUpWhileStopping();
    // Empty while no connection of this program's is up.
    std::string GetDialledEntry() const;

private:
    bool HangUp(std::chrono::milliseconds bound, std::stop_token stop);

    RasHelperLimits limits_;
    mutable std::mutex dialledEntryMutex_; // guards dialledEntry_
    std::string dialledEntry_;
};

// The connection of the process, which the engine's cycles and the exit of the application use.
DialUpConnection& GetDialUpConnection();
bool DialUpIfNeeded();
bool HangUpDialUp();

// Fills the cycle's dial-up and hang-up stages with this connection: the dial before each cycle
// and the hang-up after it, whose failure is logged as an error. A cycle that ends in a stop
// leaves the hang-up to the stop.
void AddDialUpStages(MailCycleWork& work, DialUpConnection& connection = GetDialUpConnection());

// The engine thread, last in the engine's list, whose stop hangs up the line: it runs the
// hang-up on a worker of its own while the stopping thread runs its idle function (the GUI's
// event pump), and logs a failure. Only a stop after a start hangs up, so a second stop of a
// stopped engine runs no helper.
std::unique_ptr<IEngineThread> MakeHangUpOnStop(
    DialUpConnection& connection = GetDialUpConnection());
