// Crash reports: a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) writes the crashing
// thread's raw stack into "CrashDump.bin" in the data folder with async-signal-safe calls only,
// then ends the process as the signal would. The next start turns that dump into a readable
// "Crash Report <time>.txt" beside it, naming the version and the log file.
#pragma once

void SetupCrashReporting();
