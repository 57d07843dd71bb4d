/*
 * Runs the retry helper on an attempt that fails a set number of times and then returns 7, and
 * checks both the outcome and the number of attempts made.
 */
#include "sqlite3x/RetrySqliteOpen.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

using sqlite3x::database_error;
using sqlite3x::RetrySqliteOpen;

namespace {

// Keeps the repeated attempts from slowing the test.
constexpr std::chrono::milliseconds NoPause{0};

} // namespace

TEST(RetrySqliteOpen, RetriesOnlyWhileTheFileIsBusyOrTheErrorIsUnknown)
{
    struct Case {
        const char* name;
        std::function<void()> fail; // throws the failure of one attempt
        // 100 lies far above the five attempts after which the helper gives up, so such a case
        // never succeeds.
        int failures;               // attempts that fail before one succeeds
        int expectedAttempts;
        bool expectSuccess;
    };
    auto busy = [] { throw database_error("unable to open database", EBUSY); };
    auto denied = [] { throw database_error("unable to open database", EACCES); };
    auto other = [] { throw std::runtime_error("out of something"); };
    const Case cases[] = {
        {"busy twice", busy, 2, 3, true},
        {"busy for good", busy, 100, 5, false},
        {"access denied", denied, 100, 1, false},
        {"other exception twice", other, 2, 3, true},
        {"other exception for good", other, 100, 5, false},
    };
    for (const Case& c : cases) {
        int attempts = 0;
        auto attempt = [&] {
            // Counting comes before the comparison: with two failures, attempts 1 and 2 throw and
            // attempt 3 returns 7.
            if (++attempts <= c.failures)
                c.fail();
            return 7;
        };
        // Stays false when the helper lets an exception out, which is the expected end of the
        // cases that never succeed.
        bool succeeded = false;
        try {
            succeeded = RetrySqliteOpen(attempt, NoPause) == 7;
        } catch (const std::exception&) {
        }
        EXPECT_EQ(succeeded, c.expectSuccess) << c.name;
        EXPECT_EQ(attempts, c.expectedAttempts) << c.name;
    }
}
