/*
 * Tests the list of account folders under an outbox root, and the helpers that open the folders
 * within one account, on real folders in scratch space. A test builds a tree, has CAccountList
 * load or change it, then compares the list's answers with what is on disk, since the two may
 * differ on purpose. The last-error message is shared by the calls, so tests clear it before they
 * check whether a refusal left one.
 */
#include "senddaemon/AccountList.h"
#include "senddaemon/BatchFolder.h"
#include "senddaemon/OutboxFolders.h"

#include "support/TestSupport.h"
#include "utility/runtime/LastError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

using namespace SendDaemon;
namespace fs = std::filesystem;

namespace {

// Makes an account as Load recognises it: the empty account.cfg is what counts, not its content.
// Parent folders are created as needed, and the folder's path is returned.
fs::path MakeAccount(const fs::path& root, const std::string& name)
{
    fs::create_directories(root / name);
    testsupport::WriteFileBytes(root / name / "account.cfg", "");
    return root / name;
}

// The mask drops the file type bits, so a private folder compares as 0700 and not as 040700.
mode_t ModeOf(const fs::path& path)
{
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(AccountList, LoadTakesOnlyFoldersWithAccountCfgAndNoDotNames)
{
    fs::path root = testsupport::MakeScratchFolder("outbox");
    MakeAccount(root, "101");
    MakeAccount(root, "202");
    MakeAccount(root, ".303");
    // Has no account.cfg, so it must stay out of the list, and Load must leave it on disk.
    fs::create_directories(root / "404");
    testsupport::WriteFileBytes(root / "server.cfg", "");

    CAccountList list;
    ASSERT_TRUE(list.Load(root));
    ASSERT_EQ(list.GetCount(), 2);
    std::vector<std::string> names = {list.GetAt(0).filename().string(),
                                      list.GetAt(1).filename().string()};
    // The order of a folder listing is not fixed, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"101", "202"}));
    EXPECT_TRUE(fs::exists(root / "404"));
    EXPECT_EQ(list.GetRoot(), root);

    // A root that does not exist is an empty list and not a failure.
    CAccountList missing;
    EXPECT_TRUE(missing.Load(root / "nowhere"));
    EXPECT_EQ(missing.GetCount(), 0);
}

TEST(AccountList, CreateMakesAPrivateFolderWithAnEmptyAccountCfg)
{
    // Neither Mail nor Outbox exists yet, so Create has to make the whole path from the root that
    // Load was given.
    fs::path root = testsupport::MakeScratchFolder("outbox") / "Mail" / "Outbox";
    CAccountList list;
    list.Load(root);
    fs::path created;
    ASSERT_TRUE(list.Create(created));
    std::string id = created.filename().string();
    EXPECT_FALSE(id.empty());
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }));
    EXPECT_LE(id.size(), 10u);
    EXPECT_TRUE(IsAccountFolder(created));
    EXPECT_EQ(testsupport::ReadFileBytes(created / "account.cfg"), "");
    EXPECT_EQ(ModeOf(created), 0700u);
    EXPECT_EQ(ModeOf(created / "account.cfg"), 0600u);
    EXPECT_EQ(list.GetCount(), 1);

    // Without a Load there is no root to create an account in.
    CAccountList unrooted;
    EXPECT_FALSE(unrooted.Create(created));
}

TEST(AccountList, AddRefusesTheSameFolderSpelledOtherwise)
{
    fs::path root = testsupport::MakeScratchFolder("Outbox");
    CAccountList list;
    list.Load(root);
    ASSERT_TRUE(list.Add(root / "555"));
    EXPECT_TRUE(fs::is_directory(root / "555"));
    ClearLastErrorMessage();
    // The folder "sub" was never made, so the ".." has to be resolved from the text of the path.
    EXPECT_FALSE(list.Add(root / "sub" / ".." / "555"));
    EXPECT_FALSE(list.Add(fs::path(root.string() + "/555/")));
    // Upper-cases the whole path, not just the last name: the comparison ignores case even where
    // the file system tells the two apart.
    std::string upper = root.string();
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_FALSE(list.Add(upper + "/555"));
    // A duplicate is refused with false alone; no error message is set for it.
    EXPECT_FALSE(HasLastErrorMessage());
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_FALSE(list.Add(""));
}

TEST(AccountList, RemovingDeletesTheFolderOrDropsTheEntryAllTheSame)
{
    fs::path root = testsupport::MakeScratchFolder("outbox");
    fs::path account = MakeAccount(root, "777");
    fs::create_directories(account / ".Queue" / "9");
    testsupport::WriteFileBytes(account / ".Queue" / "9" / "1.eml", "x\r\n");
    // A folder reached through a link is refused by the recursive deletion.
    fs::path real = MakeAccount(testsupport::MakeScratchFolder("elsewhere"), "888");
    // Load follows the link and counts 888 as an account, hence the count of 2.
    fs::create_directory_symlink(real, root / "888");

    CAccountList list;
    list.Load(root);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_TRUE(list.Remove(account));
    EXPECT_FALSE(fs::exists(account));
    // With 777 gone the linked account has index 0. Its folder cannot be deleted, yet the entry
    // goes and the call reports success.
    EXPECT_TRUE(list.RemoveAt(0));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(fs::exists(root / "888" / "account.cfg"));
    EXPECT_FALSE(list.Remove(account));
    EXPECT_FALSE(list.RemoveAt(0));

    ClearLastErrorMessage();
    EXPECT_EQ(list.GetAt(3), fs::path());
    EXPECT_EQ(GetLastErrorMessage(), "Invalid account index");
    fs::path folder;
    EXPECT_FALSE(list.GetFolder(-1, folder));
    EXPECT_NE(GetLastErrorMessage().find("Invalid arguments"), std::string::npos);
}

TEST(OutboxFolders, QueuedCountHoldsTheQueueAndTheMessagesInFlight)
{
    fs::path account = MakeAccount(testsupport::MakeScratchFolder("outbox"), "42");
    // Takes the function that opens the folder, so one helper fills every kind. An ASSERT in here
    // leaves the lambda, not the test.
    auto fill = [&](bool (*open)(const fs::path&, CBatchFolder&), int count) {
        CBatchFolder folder;
        ASSERT_TRUE(open(account, folder));
        fs::path file;
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(folder.SaveMessage("m\n", file));
    };
    fill(GetAccountBatchFolder, 3);
    fill(GetQueueFolder, 2);
    fill(GetPriorityFolder, 4);
    fill(GetSentFolder, 1);
    fill(GetBlockedFolder, 1);
    for (const char* special : {".Priority", ".Queue", ".Sent", ".Blocked"})
        EXPECT_TRUE(fs::is_directory(account / special)) << special;
    std::size_t count = 0;
    ASSERT_TRUE(GetQueuedMessageCount(account, count));
    // 3 messages in the account folder and 2 in .Queue make 5; the 4 priority, 1 sent and 1
    // blocked ones are not counted.
    EXPECT_EQ(count, 5u);

    CBatchFolder folder;
    EXPECT_FALSE(GetQueueFolder("", folder));
    // The last name of the path decides, by its leading dot; an empty path is not hidden.
    EXPECT_TRUE(IsHiddenName("/x/.Queue"));
    EXPECT_FALSE(IsHiddenName("/x/123"));
    EXPECT_FALSE(IsHiddenName(""));
}

} // namespace
