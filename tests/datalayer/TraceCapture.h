// Captures the debug trace that a piece of work writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace datalayertest {

template <typename Work> std::string TraceOf(Work&& work)
{
    setenv("PURSUIVO_DEBUG_TRACE", "1", 1);
    testing::internal::CaptureStderr();
    work();
    std::string trace = testing::internal::GetCapturedStderr();
    unsetenv("PURSUIVO_DEBUG_TRACE");
    return trace;
}

} // namespace datalayertest
