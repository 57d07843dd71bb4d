/*
 * Checks path shortening, a readability test and recursive copying against real files and folders
 * on disk. The copy tests build a source and a destination with MakeScratchFolder, run
 * CopyFolderRecursively and compare the bytes found afterwards. A copy merges into a destination
 * that must already exist, and a failure arrives as fs::filesystem_error. The tests therefore also
 * look at what is left on disk after a throw.
 */
#include "utility/files/FolderCopy.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::MakeScratchFolder;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;
namespace fs = std::filesystem;

// Shared leading components are dropped from both paths and what is left of the second is the
// result. For "/a/x" and "/a/b/c.txt" the shared start is "/a", so "b/c.txt" remains. For "/A" and
// "/a/b" only the root is shared, which leaves "a/b".
TEST(FolderCopy, RelativePathKeepsWhatFollowsTheCommonStart)
{
    struct Case {
        fs::path base;
        fs::path path;
        fs::path expected;
    } cases[] = {
        {"/a", "/a/b/c.txt", "b/c.txt"},
        {"/a", "/a", ""},
        {"/a/", "/a/b", "b"},
        {"/a/x", "/a/b/c.txt", "b/c.txt"}, // no ".." steps for what is left of the base
        {"/A", "/a/b", "a/b"},             // components compare case-sensitively
        {"", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeRelativePath(c.base, c.path), c.expected) << c.base << " " << c.path;

    fs::path here = fs::current_path();
    EXPECT_EQ(MakeRelativePath(here, "sub/file.txt"), "sub/file.txt") << "made absolute first";
}

TEST(FolderCopy, ReadableTest)
{
    fs::path folder = MakeScratchFolder("readable");
    WriteFileBytes(folder / "file.txt", "x");

    EXPECT_TRUE(IsFileReadable(folder / "file.txt"));
    EXPECT_FALSE(IsFileReadable(folder / "missing.txt"));
    // POSIX lets a folder be opened for reading, so a successful open alone would not be enough
    // for this answer.
    EXPECT_FALSE(IsFileReadable(folder));
    EXPECT_FALSE(IsFileReadable(""));
}

TEST(FolderCopy, CopiesTreeWithEmptyFolderAndReplacesExistingFile)
{
    fs::path source = MakeScratchFolder("source");
    fs::path destination = MakeScratchFolder("destination");
    WriteFileBytes(source / "top.txt", "new top");
    fs::create_directories(source / "sub" / "deeper");
    // The explicit length keeps the zero byte and the "b" after it; built from a plain literal,
    // the string would end after "a".
    WriteFileBytes(source / "sub" / "deeper" / "leaf.bin", std::string("a\0b", 3));
    fs::create_directory(source / "empty");
    fs::create_symlink(source / "top.txt", source / "link.txt");

    // The old content has 22 bytes and the new one 7, so overwriting without truncating would
    // leave 15 old bytes at the end.
    WriteFileBytes(destination / "top.txt", "old top that is longer");
    WriteFileBytes(destination / "unrelated.txt", "kept");

    CopyFolderRecursively(source, destination);

    EXPECT_EQ(ReadFileBytes(destination / "top.txt"), "new top");
    EXPECT_EQ(ReadFileBytes(destination / "sub" / "deeper" / "leaf.bin"), std::string("a\0b", 3));
    EXPECT_TRUE(fs::is_directory(destination / "empty"));
    EXPECT_TRUE(fs::is_empty(destination / "empty"));
    EXPECT_EQ(ReadFileBytes(destination / "unrelated.txt"), "kept");
    // symlink_status looks at the entry itself, so even a copied link with no target would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(destination / "link.txt"))) << "links are skipped";
    EXPECT_EQ(ReadFileBytes(source / "top.txt"), "new top") << "source untouched";

    // A second copy over the first replaces every file again and accepts existing folders.
    WriteFileBytes(source / "sub" / "deeper" / "leaf.bin", "changed");
    CopyFolderRecursively(source, destination);
    EXPECT_EQ(ReadFileBytes(destination / "sub" / "deeper" / "leaf.bin"), "changed");
}

TEST(FolderCopy, FailuresThrowAndStop)
{
    fs::path source = MakeScratchFolder("source");
    WriteFileBytes(source / "file.txt", "data");
    fs::path missingDestination = MakeScratchFolder("gone") / "missing";

    EXPECT_THROW(CopyFolderRecursively(source, missingDestination), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(missingDestination)) << "the destination must exist already";

    EXPECT_THROW(CopyFolderRecursively(source / "absent", MakeScratchFolder()),
                 fs::filesystem_error);

    // A target folder in place of a file with content cannot be removed: the copy stops there.
    fs::path destination = MakeScratchFolder("blocked");
    fs::create_directory(destination / "file.txt");
    WriteFileBytes(destination / "file.txt" / "inner.txt", "blocks");
    EXPECT_THROW(CopyFolderRecursively(source, destination), fs::filesystem_error);
    // Making room for a file must not empty a folder that stands in its place.
    EXPECT_EQ(ReadFileBytes(destination / "file.txt" / "inner.txt"), "blocks");
}

TEST(FolderCopy, RefusesToCopyIntoItself)
{
    fs::path source = MakeScratchFolder("self");
    WriteFileBytes(source / "file.txt", "precious");
    fs::create_directory(source / "inner");

    // The last entry names the source by a detour, so comparing the path texts would not recognise
    // it.
    for (const fs::path& destination : {source, source / "inner", source / "inner" / ".."}) {
        EXPECT_THROW(CopyFolderRecursively(source, destination), fs::filesystem_error)
            << destination;
    }
    // Existing targets are replaced, so a copy onto itself could destroy a file before reading it;
    // the refusal has to come first.
    EXPECT_EQ(ReadFileBytes(source / "file.txt"), "precious");
    EXPECT_TRUE(fs::is_empty(source / "inner"));
}
