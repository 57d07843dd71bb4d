// The dial-up connection of a computer that reaches the Internet by dialling: before each mail
// cycle the engine makes sure a connection exists, and afterwards it may hang up again. A helper
// program of the user's choice (the setting Connection/DialUpHelper) does the dialling; it is run
// with "-connected" (exit code 0: a connection exists), "-dial <entry>" or "-hangup <entry>",
// and any other exit code than 0 is its error code. Without a helper there is no dial-up.
//
// Settings (section "Connection"): Dial 0 never dial, 1 dial when not connected, any other value
// dial every cycle; Default the entry to dial; HangUp non-zero hangs up after each cycle.
#pragma once

#include "engine/MailCycle.h"

#include <mutex>
#include <string>
#include <vector>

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

// The configured helper program, blanks trimmed; empty when none is configured.
std::string GetDialUpHelper();
// Whether a helper is configured and can be run: an executable file, found through PATH when the
// setting holds no "/".
bool IsRasAvailable();

// Runs the helper with its arguments (no shell) and waits for it: true for exit code 0, else
// false with the reason as the last error (the helper's error text, or why it could not start).
bool RunRasHelper(const std::vector<std::string>& arguments);
// The text of a helper's error code: "Unknown RAS error" and the code, since no table of the
// helpers' codes exists on this system.
std::string GetRasErrorText(int code);

// Fills the cycle's dial-up and hang-up stages with this connection: the dial before each cycle
// and the hang-up after it, whose failure is logged as an error.
void AddDialUpStages(MailCycleWork& work, DialUpConnection& connection = GetDialUpConnection());
