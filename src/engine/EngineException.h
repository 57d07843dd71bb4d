// What the engine does with a failure that ends a stage of the mail cycle or a step of its loop:
// classify it, write it to the log, and tell the cycle how it ended.
#pragma once

#include <string>

// How a mail cycle ended.
enum class CycleResult : int {
    Failed = 0,    // a stage failed with an error
    Completed = 1, // also when stopped early by a pause or stop request, or nothing to do
    RunAgain = 2,  // another program changed the list configuration store: run again
};

// To be called inside a handler that catches everything. A framework exception (CZqkException,
// FileException) gives RunAgain when the list store was changed under the engine, Completed with
// an ERROR "User cancel" when the engine is paused or stopping, else a FATAL line "<prefix>:
// <message>" (the prefix alone when the message is empty) and Failed. Any other exception gives
// a FATAL line with its text (or "Unknown exception") and Failed. The prefix may hold outside
// text: it is written as it stands, never used as a format.
CycleResult HandleEngineException(const std::string& prefix);
