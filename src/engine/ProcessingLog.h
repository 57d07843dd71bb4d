// The log lines and settings that open and close a mail cycle. "Service" "Status" is 1 while a
// cycle runs; the end of a cycle stores its time in "Service" "LastCompleted" (which the check
// schedule compares with) and consumes a send-only request ("Service" "SendOnce").
#pragma once

#include <ctime>

// INFO "Processing started (<version>)."; Status := 1.
void LogProcessingStarted();
// INFO "Processing finished."; then the end-of-cycle settings. The cycle ended without an error,
// also when a pause or stop request ended it early.
void LogProcessingFinished();
// INFO "Processing finished. One or more errors or user abort."; then the end-of-cycle settings.
void LogProcessingFailed();

// The process clock's "now" in seconds since 1970.
std::time_t CurrentEpochSeconds();
