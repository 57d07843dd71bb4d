/*
 * Checks creating, deleting and listing folders on a real file system, including links, held files
 * and parallel callers. MakeDir reports a failure by throwing CZqkException, while MakeDirEx and
 * DeleteFolderRecursively return false and leave a text in the last-error store. EnumFiles hands
 * each match to a callback, and CountFiles has to agree with it for the same arguments. Each test
 * works in a scratch folder, so the expected lists hold just what the test itself created.
 */
#include "utility/files/Folders.h"

#include "utility/runtime/LastError.h"
#include "utility/files/RetryFile.h"
#include "utility/runtime/ZqkException.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

TEST(MakeDir, CreatesTheWholeChain)
{
    auto root = testsupport::MakeScratchFolder("makedir");
    auto deep = root / "new" / "a" / "b";
    MakeDir(deep);
    EXPECT_TRUE(fs::is_directory(deep));

    testsupport::WriteFileBytes(deep / "keep.txt", "x");
    // The trailing slash gives the path an empty last component, which must not count as another
    // folder to create.
    MakeDir(deep.string() + "/"); // exists already: nothing is touched
    EXPECT_TRUE(fs::exists(deep / "keep.txt"));
    // An empty path is accepted without an exception.
    MakeDir("");
    EXPECT_TRUE(MakeDirEx(root / "other"));
}

TEST(MakeDir, AFileInTheWayIsAFailure)
{
    auto root = testsupport::MakeScratchFolder("makedir");
    testsupport::WriteFileBytes(root / "file", "x");
    // The file stands once at the target itself and once where a parent folder would have to be.
    // Both times the message names the whole requested path, not the component that failed.
    for (const auto& path : {root / "file", root / "file" / "below"}) {
        try {
            MakeDir(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const CZqkException& error) {
            EXPECT_EQ(error.GetMessage(),
                      "Failed to create the directory \"" + path.string() + "\". Disk full?");
            EXPECT_NE(error.GetErrorCode(), 0);
        }
    }
    // The variant without exceptions leaves the same text behind as the last error message.
    EXPECT_FALSE(MakeDirEx(root / "file"));
    EXPECT_TRUE(GetLastErrorMessage().starts_with("Failed to create the directory"));
}

// Eight threads create one chain of folders together. A thread can see a level missing and then
// lose the race to create it, so finding it made by another thread has to count as success.
TEST(MakeDir, ConcurrentCallersAllSucceed)
{
    auto deep = testsupport::MakeScratchFolder("race") / "a" / "b" / "c" / "d";
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] { failures += MakeDirEx(deep) ? 0 : 1; });
    // Joining comes before the check because the threads still add to failures, which they hold by
    // reference along with deep.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(fs::is_directory(deep));
}

TEST(DeleteFolderRecursively, RemovesTheTreeButNotWhatLinksLeadTo)
{
    auto root = testsupport::MakeScratchFolder("delete");
    auto outside = root / "outside";
    fs::create_directories(outside);
    testsupport::WriteFileBytes(outside / "precious.txt", "keep");

    auto tree = root / "tree";
    fs::create_directories(tree / "a" / "b" / "c");
    fs::create_directories(tree / "empty");
    testsupport::WriteFileBytes(tree / "top.txt", "1");
    testsupport::WriteFileBytes(tree / "a" / "b" / "c" / "deep.txt", "2");
    // Both links point outside the tree. Deleting has to remove the links themselves; following
    // this one would delete precious.txt.
    fs::create_directory_symlink(outside, tree / "a" / "link-to-folder");
    fs::create_symlink(outside / "precious.txt", tree / "link-to-file");

    EXPECT_TRUE(DeleteFolderRecursively(tree));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(testsupport::ReadFileBytes(outside / "precious.txt"), "keep");

    fs::create_directory_symlink(outside, root / "folder-link");
    EXPECT_FALSE(DeleteFolderRecursively(root / "folder-link")) << "a link is no folder to empty";
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));

    EXPECT_FALSE(DeleteFolderRecursively(""));
    EXPECT_TRUE(HasLastErrorMessage());
}

TEST(DeleteFolderRecursively, StopsAtAHeldFile)
{
    auto tree = testsupport::MakeScratchFolder("held");
    testsupport::WriteFileBytes(tree / "held.txt", "x");
    // The holder keeps the file open until the test ends, so deleting meets a file in use. The
    // message is cleared next so that the one found afterwards comes from this call.
    CRetryFile holder(tree / "held.txt", FileMode::modeRead | FileMode::shareDenyWrite);
    ClearLastErrorMessage();
    EXPECT_FALSE(DeleteFolderRecursively(tree));
    EXPECT_TRUE(HasLastErrorMessage());
    EXPECT_TRUE(fs::exists(tree / "held.txt"));
}

TEST(EnumFiles, MatchesTheSpecAndDescendsWhenAsked)
{
    auto root = testsupport::MakeScratchFolder("enum");
    fs::create_directories(root / "sub" / "deeper");
    // The name fits "*.eml", but this is a folder and must not be listed.
    fs::create_directories(root / "folder.eml");
    for (const auto& name : {"a.eml", "B.EML", "c.txt", "noext", "sub/d.eml", "sub/deeper/e.eml"})
        testsupport::WriteFileBytes(root / name, "x");
    // Descending into this link would list the files of "sub" a second time, as "linked-sub/d.eml"
    // for example. A link to a file, as on the next line, is listed like a file.
    fs::create_directory_symlink(root / "sub", root / "linked-sub");
    fs::create_symlink(root / "a.eml", root / "link.eml");

    auto list = [&](const std::string& spec, bool recursive) {
        std::set<std::string> names;
        EnumFiles(
            root, spec,
            [&](const fs::path& path) { names.insert(path.lexically_relative(root).string()); },
            recursive);
        EXPECT_EQ(CountFiles(root, spec, recursive), names.size());
        return names;
    };
    using Names = std::set<std::string>;
    // Patterns ignore case, so "B.EML" matches. Further down, "*.*" also takes "noext", which has
    // no dot, and a semicolon separates patterns, with the blank after it ignored.
    EXPECT_EQ(list("*.eml", false), (Names{"a.eml", "B.EML", "link.eml"}));
    EXPECT_EQ(list("*.eml", true),
              (Names{"a.eml", "B.EML", "link.eml", "sub/d.eml", "sub/deeper/e.eml"}));
    EXPECT_EQ(list("*.*", false), (Names{"a.eml", "B.EML", "c.txt", "noext", "link.eml"}));
    EXPECT_EQ(list("*.txt; noext", false), (Names{"c.txt", "noext"}));
    // A folder that does not exist counts as empty and raises no error.
    EXPECT_EQ(CountFiles(root / "absent", "*", true), 0u);
}
