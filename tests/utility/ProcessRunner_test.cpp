/*
 * Checks that a program is run directly from a list of arguments and that its end is turned into a
 * number. RunProcessAndWait returns the exit code, 128 plus the signal number for a killed
 * program, or 1 with a last error message if it can't be started.
 */
#include "utility/process/ProcessRunner.h"

#include "utility/runtime/LastError.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(ProcessRunner, ReturnsTheExitCode)
{
    EXPECT_EQ(RunProcessAndWait({"true"}), 0);
    EXPECT_EQ(RunProcessAndWait({"sh", "-c", "exit 3"}), 3);
    // The shell kills itself; SIGTERM is 15, so the result is 143.
    EXPECT_EQ(RunProcessAndWait({"sh", "-c", "kill -TERM $$"}), 128 + SIGTERM);
}

TEST(ProcessRunner, ArgumentsArriveAsGivenWithoutAShell)
{
    auto out = testsupport::MakeScratchFolder("runner") / "args.txt";
    const std::string tricky = "a b; rm -rf / $(id) `id` \"q\" 'r' > x";
    // After "sh -c script" the next argument becomes $0, here the output file, and the others
    // become "$@". The script ends each with "|", so the second bar in the expected text proves
    // that the empty argument arrived.
    ASSERT_EQ(
        RunProcessAndWait({"sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out.string(), tricky, ""}),
        0);
    EXPECT_EQ(testsupport::ReadFileBytes(out), tricky + "||");
}

TEST(ProcessRunner, OpenFilesAreNotInherited)
{
    int fd = open("/dev/null", O_RDONLY); // deliberately without O_CLOEXEC
    ASSERT_GE(fd, 3);
    std::string check = "test -e /proc/self/fd/" + std::to_string(fd);
    // "test -e" exits with 1 when the descriptor's entry is absent in the child.
    EXPECT_EQ(RunProcessAndWait({"sh", "-c", check}), 1);
    close(fd);
}

TEST(ProcessRunner, AMissingProgramGivesOneAndTheReason)
{
    // A program may itself exit with 1, so the message tells a failed start apart and must not be
    // left over from before.
    SetLastErrorText("");
    EXPECT_EQ(RunProcessAndWait({"pursuivo-no-such-program", "-dial"}), 1);
    EXPECT_NE(GetLastErrorMessage().find("No such file or directory"), std::string::npos)
        << GetLastErrorMessage();
    EXPECT_EQ(RunProcessAndWait({}), 1);
}

} // namespace
