// The dial-up connection of a computer that reaches the Internet by dialling: before each mail
// cycle the engine makes sure a connection exists, and afterwards it may hang up again. The
// dial-up helper (DialUpHelper.h) does the dialling; without one there is no dial-up.
//
// Settings (section "Connection"): Dial 0 never dial, 1 dial when not connected, any other value
// dial every cycle; Default the entry to dial; HangUp non-zero hangs up after each cycle.
#pragma once

#include "engine/DialUpHelper.h"
#include "engine/MailCycle.h"

#include <mutex>
#include <string>

class DialUpConnection {
public:
    // Dials when the settings ask for it; false, with "Dial-up failed: " and the reason as the
    // calling thread's last error, when the dial fails.
    bool DialUpIfNeeded();
    // Hangs up the entry dialled last when the settings ask for it; false with the reason as the
    // last error. The entry stays remembered, so each later hang-up is for it again.
    bool HangUpDialUp();
    // Empty until a dial succeeded.
    std::string GetDialledEntry() const;

private:
    mutable std::mutex dialledEntryMutex_; // guards dialledEntry_
    std::string dialledEntry_;
};

// The connection of the process, which the engine's cycles and the exit of the application use.
DialUpConnection& GetDialUpConnection();
bool DialUpIfNeeded();
bool HangUpDialUp();

// Fills the cycle's dial-up and hang-up stages with this connection: the dial before each cycle
// and the hang-up after it, whose failure is logged as an error.
void AddDialUpStages(MailCycleWork& work, DialUpConnection& connection = GetDialUpConnection());
