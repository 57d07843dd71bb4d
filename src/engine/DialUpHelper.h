// The dial-up helper: a program of the user's choice (the setting Connection/DialUpHelper) that
// dials ("-dial NAME"), hangs up ("-hangup NAME"), tells whether a connection exists
// ("-connected", exit code 0 for yes) and keeps the phone book ("-list" writes one entry name a
// line; "-new", "-edit NAME" and "-delete NAME" change it, the first two through a window of the
// helper's own). Exit code 0 is success, any other is the helper's error code, and what it writes
// on standard error says why. It runs without a shell, and never longer than its bound: a helper
// that hangs is ended and the error says so. Without a helper there is no dial-up.
#pragma once

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

// The configured helper program, blanks trimmed; empty when none is configured.
std::string GetDialUpHelper();
// Whether a helper is configured and can be run: an executable file, found through PATH when the
// setting holds no "/".
bool IsRasAvailable();

// How long each kind of helper run may take, and the caller's way to end one early.
struct RasHelperLimits {
    // -connected, -hangup, -list and -delete.
    std::chrono::milliseconds query = std::chrono::seconds(30);
    // A modem may take its time to connect.
    std::chrono::milliseconds dial = std::chrono::minutes(3);
    // The hang-up once the engine has stopped (Stop, the exit), which no stop cuts short (the
    // line would stay up): the person waits for it.
    std::chrono::milliseconds hangUpWhileStopping = std::chrono::seconds(3);
    // -new and -edit: a person works in the helper's window meanwhile.
    std::chrono::milliseconds editor = std::chrono::minutes(30);
    std::stop_token stop;
};

// One run of the helper with its option and arguments (the helper itself is put first).
struct RasHelperRun {
    bool succeeded = false;
    // The helper's exit code; for a helper that did not start or was ended, the system's error
    // number of why (ENOENT, ETIMEDOUT, ECANCELED).
    int code = 0;
    // Why it failed: what the helper wrote on standard error, else GetRasErrorText of its code,
    // or that it could not start, or that it ran past its bound (naming the bound) or was
    // stopped. Empty on success.
    std::string reason;
    bool helperSaidWhy = false; // the reason is the helper's own words
    std::string output;         // what it wrote on standard output
    bool outputCut = false;     // output is only the start: the helper wrote more than is kept
};
RasHelperRun RunRasHelperFor(const std::vector<std::string>& options,
                             std::chrono::milliseconds bound, std::stop_token stop = {});

// The same for the mail cycle: true on success, else false with the reason as the calling
// thread's last error (with the code after a text of the helper's own).
bool RunRasHelper(const std::vector<std::string>& options, std::chrono::milliseconds bound,
                  std::stop_token stop = {});

// The text of a helper's error code: "Unknown RAS error" and the code, since no table of the
// helpers' codes exists on this system.
std::string GetRasErrorText(int code);
