/*
 * Tests deleting, moving and copying files and reading their status, above all how these act when
 * someone else holds the file. A held file is tried again a limited number of times, while other
 * errors end the attempt at once. Callers learn the cause from errno or from the last error
 * message, so the tests check those along with the result. Real holders and real pauses are used,
 * which is why one test takes about a second.
 */
#include "utility/files/FileOperations.h"
#include "utility/files/FileStatus.h"
#include "utility/runtime/LastError.h"
#include "utility/files/RetryFile.h"
#include "utility/files/RetryPolicy.h"

#include "support/FileHolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Gives a file with the given bytes in a scratch folder; tests place further files beside it
// through parent_path().
fs::path ScratchFile(const std::string& name, const std::string& bytes)
{
    auto path = testsupport::MakeScratchFolder("fileops") / name;
    testsupport::WriteFileBytes(path, bytes);
    return path;
}

} // namespace

TEST(RetryPolicy, StopsAtOnceOnOtherErrorsAndAfterFiveAttempts)
{
    int calls = 0;
    EXPECT_FALSE(RetryOnSharingViolation([&] {
        ++calls;
        errno = ENOENT;
        return false;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(errno, ENOENT) << "the caller sees the last attempt's error";

    calls = 0;
    EXPECT_FALSE(RetryOnSharingViolation([&] {
        ++calls;
        // EWOULDBLOCK and, below, EACCES count as a file in use and are tried again; ENOENT above
        // does not.
        errno = EWOULDBLOCK;
        return false;
    }));
    EXPECT_EQ(calls, 5);

    calls = 0;
    EXPECT_TRUE(RetryOnSharingViolation([&] {
        errno = EACCES;
        // The third call succeeds although errno is still set: the return value decides, and errno
        // matters only after a failure.
        return ++calls == 3;
    }));
    EXPECT_EQ(calls, 3);
}

TEST(RetryDeleteFile, WaitsForAHolderThatLetsGoInTime)
{
    auto path = ScratchFile("held.txt", "x");
    FileHolder holder(path, FileMode::modeRead | FileMode::shareExclusive,
                      FileHolder::LetGo::AfterTheFirstFailedAttempt);
    // Unless the file is really held, the delete would succeed at once and prove nothing about
    // waiting.
    ASSERT_TRUE(holder.Opened());
    EXPECT_TRUE(RetryDeleteFile(path));
    EXPECT_FALSE(PathExists(path));
}

TEST(RetryDeleteFile, GivesUpAfterAboutOneSecond)
{
    auto path = ScratchFile("held.txt", "x");
    // The holder denies nothing to others, yet its open file alone must stop the delete.
    FileHolder holder(path, FileMode::modeRead | FileMode::shareDenyNone,
                      FileHolder::LetGo::WhenReleased);
    ASSERT_TRUE(holder.Opened());
    auto started = Clock::now();
    EXPECT_FALSE(RetryDeleteFile(path));
    auto waited = Clock::now() - started;
    EXPECT_EQ(errno, EWOULDBLOCK);
    // Five attempts have four pauses between them, 4 × 250 = 1000 ms; the bound is a little lower
    // to allow for timer tolerance.
    EXPECT_GE(waited, 950ms) << "four pauses of 250 ms";
    EXPECT_TRUE(PathExists(path)) << "a held file is not deleted";

    // Cleared so that the ENOENT below can only come from this call.
    errno = 0;
    EXPECT_FALSE(RetryDeleteFile(path.parent_path() / "absent"));
    EXPECT_EQ(errno, ENOENT);
}

TEST(MoveFileWithRetry, ReplacesTheDestinationButNotAHeldOne)
{
    auto source = ScratchFile("source.txt", "new");
    auto destination = source.parent_path() / "destination.txt";
    testsupport::WriteFileBytes(destination, "old");
    EXPECT_TRUE(MoveFileWithRetry(source, destination));
    EXPECT_FALSE(PathExists(source));
    EXPECT_EQ(testsupport::ReadFileBytes(destination), "new");
    EXPECT_TRUE(MoveFileWithRetry(destination, destination))
        << "a move onto itself changes nothing";

    testsupport::WriteFileBytes(source, "newer");
    {
        // The reader must live through the attempt and be gone after it, hence the block; the next
        // failed move is then due to the absent source and not to a held destination.
        CRetryFile reader(destination, FileMode::modeRead | FileMode::shareDenyWrite);
        EXPECT_FALSE(MoveFileWithRetry(source, destination));
        EXPECT_TRUE(HasLastErrorMessage());
    }
    EXPECT_EQ(testsupport::ReadFileBytes(destination), "new");
    EXPECT_EQ(testsupport::ReadFileBytes(source), "newer") << "a failed move keeps its source";

    EXPECT_FALSE(MoveFileWithRetry(source.parent_path() / "absent", destination));
    EXPECT_EQ(GetLastErrorMessage(), "No such file or directory (0x2)");
}

TEST(CopyFilePart, KeepsTheTailFromTheOffset)
{
    std::string content(200000, 'a');
    // The letters repeat every 26 bytes, which does not divide 65536, so a block copied from the
    // wrong place would show.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>('a' + i % 26);
    auto source = ScratchFile("log.txt", content);
    auto destination = source.parent_path() / "tail.txt";
    testsupport::WriteFileBytes(destination, std::string(300000, 'z'));

    // 130000 bytes remain, more than one block of 64 KiB. The old destination is longer, so
    // without truncation it would keep a tail of z.
    EXPECT_TRUE(CopyFilePart(source, 70000, destination));
    EXPECT_EQ(testsupport::ReadFileBytes(destination), content.substr(70000))
        << "blocks beyond 64 KiB and a truncated old destination";

    EXPECT_FALSE(CopyFilePart(source.parent_path() / "absent", 0, destination));
    EXPECT_NE(GetLastErrorMessage().find("was not found"), std::string::npos)
        << GetLastErrorMessage();
}

TEST(FileStatus, ExistenceLengthAndCreationTime)
{
    auto path = ScratchFile("status.txt", "12345");
    auto folder = path.parent_path();
    EXPECT_TRUE(PathExists(path));
    EXPECT_TRUE(PathExists(folder.string() + "/"));
    EXPECT_TRUE(DirectoryExists(folder.string() + "/"));
    EXPECT_FALSE(DirectoryExists(path));
    EXPECT_FALSE(PathExists(folder / "absent"));

    EXPECT_EQ(GetFileLength(path), 5);
    // A missing file gives -1, which keeps it apart from an empty one.
    EXPECT_EQ(GetFileLength(folder / "absent"), -1);

    // A moment well in the past, so that the time of the test run cannot pass for the stored one.
    const std::time_t created = 1'300'000'000;
    ASSERT_TRUE(SetFileCreationTimeEx(path, created));
    std::time_t read = 0;
    ASSERT_TRUE(GetFileCreationTimeEx(path, read));
    EXPECT_EQ(read, created);
    auto copy = folder / "moved.txt";
    ASSERT_TRUE(MoveFileWithRetry(path, copy));
    ASSERT_TRUE(GetFileCreationTimeEx(copy, read));
    EXPECT_EQ(read, created) << "a move keeps the time";

    auto started = Clock::now();
    EXPECT_FALSE(GetFileCreationTimeEx(folder / "absent", read));
    // Less than one pause of the retry policy, so no second attempt can have been made.
    EXPECT_LT(Clock::now() - started, 250ms) << "a missing file is not waited for";
    EXPECT_EQ(GetLastErrorMessage(), "No such file or directory (0x2)");
}
