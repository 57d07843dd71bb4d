/*
 * Captures stderr to check that tracing is silent unless its environment variable switches it on,
 * and that a long text is cut.
 */
#include "utility/log/DebugTrace.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// What the calls write to stderr with the switch set to `value` (null = unset).
template <typename Calls> std::string Traced(const char* value, Calls&& calls)
{
    if (value)
        setenv("PURSUIVO_DEBUG_TRACE", value, 1);
    else
        unsetenv("PURSUIVO_DEBUG_TRACE");
    testing::internal::CaptureStderr();
    calls();
    std::string text = testing::internal::GetCapturedStderr();
    // Left set, the switch would turn tracing on for later tests in the process.
    unsetenv("PURSUIVO_DEBUG_TRACE");
    return text;
}

} // namespace

TEST(DebugTrace, SilentUnlessSwitchedOn)
{
    auto trace = [] { DebugTrace("value %d\n", 42); };
    EXPECT_EQ(Traced(nullptr, trace), "");
    EXPECT_EQ(Traced("", trace), "");
    EXPECT_EQ(Traced("0", trace), "");
    EXPECT_EQ(Traced("1", trace), "value 42\n");
}

TEST(DebugTrace, LocationLineAndCut)
{
    // The traced call must stay on the very next line, or the expected number no longer matches.
    int line = __LINE__ + 1;
    std::string text = Traced("1", [] { DebugTraceLocation(); });
    EXPECT_EQ(text, std::string(__FILE__) + " (" + std::to_string(line) + "): ");

    std::string longText(40000, 'x');
    // Any 40000-character text passes the limit, so 32768 characters remain.
    text = Traced("yes", [&] { DebugTrace("%s", longText.c_str()); });
    EXPECT_EQ(text.size(), maxDebugTraceLength);
    EXPECT_EQ(maxDebugTraceLength, 32768u);
}
