/*
 * Checks the path helpers in two groups. Joining, splitting and file name repair work on the text
 * alone, while the comparison and the process folders look at the real file system. The latter use
 * scratch folders, and the working folder, which the whole process shares, is put back at the end.
 */
#include "utility/files/PathText.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;

TEST(PathText, JoiningAndSplitting)
{
    struct Case {
        std::string folder, name, combined;
    };
    // The std::filesystem operator / would drop the folder when the name is absolute, which these
    // cases rule out. Paths compare by their parts, so doubled slashes make no difference to the
    // result.
    const Case combines[] = {
        {"", "a.txt", "a.txt"},
        {"/x/", "a", "/x/a"},
        {"/x", "a", "/x/a"},
        {"/x", "/etc/passwd", "/x//etc/passwd"}, // stays below the folder
    };
    for (const auto& c : combines)
        EXPECT_EQ(CombinePath(c.folder, c.name), fs::path(c.combined))
            << c.folder << " + " << c.name;

    struct Split {
        std::string path, folder, name, extension, withoutExtension;
    };
    // The extension comes without its dot and starts at the last dot of the name, so "c.tar.gz"
    // gives "gz", and the dot in the folder "/a.b" doesn't count. A trailing slash means an empty
    // name.
    const Split splits[] = {
        {"/x/y.txt", "/x", "y.txt", "txt", "/x/y"},
        {"y.txt", "", "y.txt", "txt", "y"},
        {"/a.b/c", "/a.b", "c", "", "/a.b/c"},
        {"c.tar.gz", "", "c.tar.gz", "gz", "c.tar"},
        {"/y", "/", "y", "", "/y"},
        {"/x/", "/x", "", "", "/x/"},
        {"", "", "", "", ""},
    };
    for (const auto& s : splits) {
        EXPECT_EQ(GetFolderFromPath(s.path), fs::path(s.folder)) << s.path;
        EXPECT_EQ(GetFileName(s.path), fs::path(s.name)) << s.path;
        EXPECT_EQ(GetFileExtension(s.path), s.extension) << s.path;
        EXPECT_EQ(RemoveFileExtension(s.path), fs::path(s.withoutExtension)) << s.path;
    }
}

TEST(PathText, MakeValidFileName)
{
    // The * and ? are kept, unlike the other special characters here.
    EXPECT_EQ(MakeValidFileName("a<b>c:d\"e/f\\g|h*i?j"), "a-b-c-d-e-f-g-h*i?j");
    // The length 8 is given because a string built from the bare literal would end at the zero
    // byte.
    EXPECT_EQ(MakeValidFileName(std::string("nul\0byte", 8)), "nul-byte");
    // Dots are replaced just when they are the whole name "." or "..", which stand for folders;
    // "..." is an ordinary name.
    EXPECT_EQ(MakeValidFileName(".."), "--");
    EXPECT_EQ(MakeValidFileName("."), "-");
    EXPECT_EQ(MakeValidFileName("..."), "...");
    EXPECT_EQ(MakeValidFileName(".profile"), ".profile");
}

TEST(PathText, IsSamePath)
{
    auto folder = testsupport::MakeScratchFolder("same");
    testsupport::WriteFileBytes(folder / "file.txt", "x");
    fs::create_symlink(folder / "file.txt", folder / "link.txt");

    // The folder "sub" is never created, so ".." must also be resolved across a part that doesn't
    // exist.
    EXPECT_TRUE(IsSamePath(folder / "file.txt", folder / "sub" / ".." / "file.txt"));
    EXPECT_TRUE(IsSamePath(folder / "file.txt", folder / "link.txt"));
    EXPECT_TRUE(IsSamePath(folder / "new.txt", folder / "." / "new.txt")) << "need not exist";
    EXPECT_TRUE(IsSamePath(folder.string() + "/", folder));
    EXPECT_FALSE(IsSamePath(folder / "file.txt", folder / "FILE.txt"));
    EXPECT_FALSE(IsSamePath(folder / "file.txt", folder / "new.txt"));
    EXPECT_FALSE(IsSamePath("", folder));
}

TEST(PathText, ProcessFolders)
{
    EXPECT_FALSE(GetModuleFolder().empty());
    EXPECT_TRUE(fs::exists(GetModuleFolder() / "utility_PathText_test"));

    auto before = GetCurrentFolder();
    auto folder = testsupport::MakeScratchFolder("cwd");
    ASSERT_TRUE(ChangeDirectory(folder));
    // Compared with the canonical path, because the system reports the working folder with links
    // resolved.
    EXPECT_EQ(GetCurrentFolder(), fs::canonical(folder));
    EXPECT_FALSE(ChangeDirectory(folder / "absent"));
    ASSERT_TRUE(ChangeDirectory(before));
}
