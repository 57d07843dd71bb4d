// Diagnostic traces for developers, written to stderr only while the environment variable
// PURSUIVO_DEBUG_TRACE is set to something other than "" or "0". A trace line is written as two
// calls: DebugTraceLocation() and then the message, ending in "\n".
#pragma once

#include <cstddef>
#include <source_location>

// The longest text one call writes; longer output is cut.
inline constexpr std::size_t maxDebugTraceLength = 32768;

bool IsDebugTraceEnabled();

// printf-style. Never fails; nothing is written while the switch is off.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "<file> (<line>): " of the caller.
void DebugTraceLocation(std::source_location where = std::source_location::current());
