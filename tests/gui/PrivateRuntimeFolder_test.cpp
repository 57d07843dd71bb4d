// Where the single-instance socket goes when another local user may have been there first: the
// runtime folder only when it is this user's private folder, a folder of the temporary folder
// only when this user made it private, else the data folder's Locks/.
#include "gui/shell/InstanceChannel.h"
#include "gui/shell/PrivateRuntimeFolder.h"

#include "support/TestSupport.h"
#include "utility/files/DataFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void SetOrUnset(const char* name, const fs::path& value)
{
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
}

struct HostileCase {
    const char* name;
    // Prepares the runtime folder (empty: none) and the temporary folder; says which one the
    // socket must end in: "runtime", "temp" or "data".
    std::function<fs::path(const fs::path& scratch)> prepare;
    std::string expected;
};

fs::path OwnTemporaryFolder(const fs::path& temp)
{
    return temp / ("Pursuivo-" + std::to_string(geteuid()));
}

TEST(PrivateRuntimeFolderTest, TheSocketGoesOnlyWhereNoOtherUserCanWrite)
{
    const std::vector<HostileCase> cases = {
        {"private runtime folder",
         [](const fs::path& scratch) {
             fs::create_directories(scratch / "run");
             chmod((scratch / "run").c_str(), 0700);
             return scratch / "run";
         },
         "runtime"},
        {"runtime folder others may write",
         [](const fs::path& scratch) {
             fs::create_directories(scratch / "run");
             chmod((scratch / "run").c_str(), 0777);
             return scratch / "run";
         },
         "temp"},
        {"no runtime folder", [](const fs::path&) { return fs::path(); }, "temp"},
        {"temporary folder made open by someone else",
         [](const fs::path& scratch) {
             fs::create_directories(OwnTemporaryFolder(scratch / "tmp"));
             chmod(OwnTemporaryFolder(scratch / "tmp").c_str(), 0777);
             return fs::path();
         },
         "data"},
        {"temporary folder is a link to a private folder",
         [](const fs::path& scratch) {
             fs::create_directories(scratch / "elsewhere");
             chmod((scratch / "elsewhere").c_str(), 0700);
             fs::create_directory_symlink(scratch / "elsewhere", OwnTemporaryFolder(scratch / "tmp"));
             return fs::path();
         },
         "data"},
        {"temporary folder's name taken by a file",
         [](const fs::path& scratch) {
             testsupport::WriteFileBytes(OwnTemporaryFolder(scratch / "tmp"), "");
             return fs::path();
         },
         "data"},
        {"temporary folder owned by another user",
         [](const fs::path& scratch) {
             fs::create_directories(OwnTemporaryFolder(scratch / "tmp"));
             chmod(OwnTemporaryFolder(scratch / "tmp").c_str(), 0700);
             if (chown(OwnTemporaryFolder(scratch / "tmp").c_str(), geteuid() + 1, -1) != 0)
                 chmod(OwnTemporaryFolder(scratch / "tmp").c_str(), 0770);
             return fs::path();
         },
         "data"},
    };
    for (const HostileCase& test : cases) {
        const fs::path scratch = testsupport::MakeScratchFolder("runtime");
        fs::create_directories(scratch / "tmp");
        const fs::path runtime = test.prepare(scratch);
        SetOrUnset("XDG_RUNTIME_DIR", runtime);
        setenv("TMPDIR", (scratch / "tmp").c_str(), 1);

        const fs::path socket = InstanceChannelName().toStdString();
        const fs::path expected = test.expected == "runtime" ? runtime
                                  : test.expected == "temp"  ? OwnTemporaryFolder(scratch / "tmp")
                                                             : GetDataFolderPath() / "Locks";
        EXPECT_EQ(socket.parent_path(), expected) << test.name;
        struct stat status {};
        ASSERT_EQ(lstat(socket.parent_path().c_str(), &status), 0) << test.name;
        EXPECT_TRUE(S_ISDIR(status.st_mode)) << test.name;
        EXPECT_EQ(status.st_uid, geteuid()) << test.name;
        EXPECT_EQ(status.st_mode & 022, 0u) << test.name;
    }
    unsetenv("TMPDIR");
}

TEST(PrivateRuntimeFolderTest, NoFitFolderIsAnErrorNamingWhatWasTried)
{
    const fs::path scratch = testsupport::MakeScratchFolder("runtime");
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", scratch.c_str(), 1);
    const std::string longName(200, 'x');
    try {
        PrivateRuntimeFolder(longName);
        ADD_FAILURE() << "a socket name no folder can hold was placed";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("the socket's path is too long"),
                  std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find((scratch / "Pursuivo-").string()),
                  std::string::npos)
            << error.what();
    }
    unsetenv("TMPDIR");
}

} // namespace
