/*
 * Checks how files are opened against other holders, and how text and binary mode treat line ends.
 * The CRetry classes repeat an opening that meets a sharing violation, while other failures, such
 * as a missing file, are reported at once. FileHolder plays the other side and lets go either
 * after the first failed attempt or when released. Text mode keeps CR LF on disk and LF in memory;
 * binary mode leaves the bytes alone.
 */
#include "utility/files/RetryFile.h"

#include "support/FileHolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

std::filesystem::path ScratchFile(const std::string& bytes)
{
    auto path = testsupport::MakeScratchFolder("retryfile") / "file.txt";
    testsupport::WriteFileBytes(path, bytes);
    return path;
}

} // namespace

TEST(RetryFile, OpensOnceTheHolderLetsGoInTime)
{
    auto path = ScratchFile("held");
    FileHolder holder(path, FileMode::modeReadWrite | FileMode::shareExclusive,
                      FileHolder::LetGo::AfterTheFirstFailedAttempt);
    // Without a holder that really has the file, the opening would succeed at once and the timing
    // below would mean nothing.
    ASSERT_TRUE(holder.Opened());

    auto started = Clock::now();
    CRetryFile file(path, FileMode::modeRead);
    // The first attempt fails and is followed by a pause of 250 ms, so a faster success would mean
    // that the holder was never met.
    EXPECT_GE(Clock::now() - started, 250ms) << "the first attempts meet the holder";
    char bytes[4] = {};
    EXPECT_EQ(file.Read(bytes, sizeof bytes), 4u);
}

TEST(RetryFile, GivesUpAgainstALongHolder)
{
    auto path = ScratchFile("held");
    FileHolder holder(path, FileMode::modeWrite | FileMode::shareExclusive,
                      FileHolder::LetGo::WhenReleased);
    ASSERT_TRUE(holder.Opened());

    auto started = Clock::now();
    CRetryStdioFile file;
    // Starts with no cause, so the values checked below must have been filled in by Open.
    FileException error(FileException::Cause::none, -1, {});
    EXPECT_FALSE(file.Open(path, FileMode::modeRead, &error));
    auto waited = Clock::now() - started;
    EXPECT_EQ(error.GetCause(), FileException::Cause::sharingViolation);
    EXPECT_EQ(error.GetFileName(), path);
    // Five pauses make 1250 ms; the bound is a little lower to leave room for timer differences.
    EXPECT_GE(waited, 1200ms) << "five attempts, each followed by 250 ms";
    // The constructor reports by throwing where Open returns false, and it waits through the
    // retries again.
    EXPECT_THROW(CRetryFile(path, FileMode::modeRead), FileException);
}

TEST(RetryFile, SharedOpeningsMeetOnlyExclusiveOnes)
{
    auto path = ScratchFile("shared");
    PosixFile reader(path, FileMode::modeRead | FileMode::shareDenyWrite);
    FileException error(FileException::Cause::none, -1, {});

    PosixFile another;
    EXPECT_TRUE(another.Open(path, FileMode::modeRead | FileMode::shareDenyNone, &error));
    PosixFile exclusive;
    // No share flag is given, so this opening wants the file for itself and is refused while the
    // reader has it.
    EXPECT_FALSE(exclusive.Open(path, FileMode::modeWrite | FileMode::modeCreate, &error));
    EXPECT_EQ(error.GetCause(), FileException::Cause::sharingViolation);
    // Creating normally empties the file, so the sharing check has to come before the truncation.
    EXPECT_EQ(testsupport::ReadFileBytes(path), "shared") << "a refused creation truncates nothing";
}

TEST(RetryFile, MissingFileFailsWithoutWaiting)
{
    auto path = testsupport::MakeScratchFolder() / "absent.txt";
    auto started = Clock::now();
    try {
        CRetryFile file(path, FileMode::modeRead);
        FAIL() << "opened a missing file";
    } catch (const FileException& error) {
        EXPECT_EQ(error.GetCause(), FileException::Cause::fileNotFound);
        EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos);
    }
    // Less than one pause, so there was no second attempt.
    EXPECT_LT(Clock::now() - started, 250ms) << "no retry pause for a missing file";

    CRetryFile folder;
    FileException error(FileException::Cause::none, -1, {});
    EXPECT_FALSE(folder.Open(path.parent_path(), FileMode::modeRead, &error))
        << "a folder is no file";
}

TEST(RetryFile, APrivateCreationIsForTheOwnerOnly)
{
    auto folder = testsupport::MakeScratchFolder();
    // A umask of 0 removes no permission, so the files show the modes the class itself asks for.
    // The setting belongs to the whole process and is restored once both files are made.
    mode_t previous = umask(0);
    {
        PosixFile secret(folder / "private.cfg",
                         FileMode::modeWrite | FileMode::modeCreate | FileMode::createPrivate);
        PosixFile plain(folder / "plain.txt", FileMode::modeWrite | FileMode::modeCreate);
    }
    umask(previous);
    // Exactly read and write for the owner, even though the umask would have allowed more.
    EXPECT_EQ(std::filesystem::status(folder / "private.cfg").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::filesystem::status(folder / "plain.txt").permissions() &
                  std::filesystem::perms::others_read,
              std::filesystem::perms::others_read)
        << "without the flag the umask decides";
}

TEST(StdioFile, TextModeHasCrLfOnDiskAndLfInMemory)
{
    auto path = testsupport::MakeScratchFolder() / "text.txt";
    {
        CRetryStdioFile file(path, FileMode::modeCreate | FileMode::modeWrite | FileMode::typeText);
        // Each "\n" becomes CR LF on disk, while a CR on its own is text and stays single.
        file.WriteString("first\nsecond\n\nlone\rcarriage return\nlast");
        file.Close();
    }
    EXPECT_EQ(testsupport::ReadFileBytes(path),
              "first\r\nsecond\r\n\r\nlone\rcarriage return\r\nlast");

    CRetryStdioFile file(path, FileMode::modeRead);
    ASSERT_TRUE(file.IsTextMode()) << "text mode unless binary is asked for";
    std::vector<std::string> lines;
    std::string line;
    while (file.ReadString(line))
        lines.push_back(line);
    // ReadString drops the line end, returns an empty line as an empty string, and still delivers
    // "last", which has no line end.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"first", "second", "", "lone\rcarriage return", "last"}));
}

TEST(StdioFile, TextModeReadJoinsCrLfAcrossReads)
{
    auto path = ScratchFile("ab\r\ncd\r\n\r\ne\r");
    CRetryStdioFile file(path, FileMode::modeRead | FileMode::typeText);
    std::string text;
    // Small on purpose: the first three bytes on disk are "ab\r", so the reader has to look past
    // its own request to find the LF.
    char bytes[3];
    // Reads of 3 bytes end on a CR twice; the LF after it must still be joined.
    while (std::size_t got = file.Read(bytes, sizeof bytes))
        text.append(bytes, got);
    // The final CR has no LF after it and is kept.
    EXPECT_EQ(text, "ab\ncd\n\ne\r");
    // The disk holds 12 bytes, though the text read from it has 9 because three CRs were joined
    // away.
    EXPECT_EQ(file.GetLength(), 12u) << "lengths count the bytes on disk";
}

TEST(StdioFile, BinaryModeKeepsTheBytes)
{
    auto path = testsupport::MakeScratchFolder() / "binary.bin";
    {
        CRetryStdioFile file(path,
                             FileMode::modeCreate | FileMode::modeWrite | FileMode::typeBinary);
        // There is no explicit Close here; the end of the block must write the data out before it
        // is read back.
        file.WriteString("a\nb\r\n");
    }
    EXPECT_EQ(testsupport::ReadFileBytes(path), "a\nb\r\n");
    CRetryStdioFile file(path, FileMode::modeRead | FileMode::typeBinary);
    std::string line;
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, "a");
    ASSERT_TRUE(file.ReadString(line));
    // Binary mode splits at the LF and leaves the CR in the line, where text mode would have
    // removed it.
    EXPECT_EQ(line, "b\r");
    // The LF at the end of the file closes the last line and doesn't start another, empty one.
    EXPECT_FALSE(file.ReadString(line));
}
