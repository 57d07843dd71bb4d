/*
 * Formats a trace into a heap buffer of fixed size and writes it to stderr in one call, after
 * asking the environment switch. DebugTraceLocation goes through DebugTrace, so it obeys the same
 * switch.
 */
#include "utility/log/DebugTrace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

bool IsDebugTraceEnabled()
{
    // Read on every call, so the switch can be set without restarting a test process.
    const char* value = std::getenv("PURSUIVO_DEBUG_TRACE");
    return value && *value && std::strcmp(value, "0") != 0;
}

void DebugTrace(const char* format, ...)
{
    if (!format || !IsDebugTraceEnabled())
        return;
    std::vector<char> buffer(maxDebugTraceLength + 1);
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (length <= 0)
        return;
    // vsnprintf returns the length the full text would have had, so a text of 40000 bytes is
    // capped here at the 32768 that the buffer really holds.
    std::size_t written = std::min(static_cast<std::size_t>(length), maxDebugTraceLength);
    std::fwrite(buffer.data(), 1, written, stderr);
}

void DebugTraceLocation(std::source_location where)
{
    DebugTrace("%s (%d): ", where.file_name(), static_cast<int>(where.line()));
}
