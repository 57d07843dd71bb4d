// Where the single-instance socket goes when another local user may have been there first: the
// runtime folder only when it is this user's private folder, a folder of the temporary folder
// only when this user made it private, else the data folder's Locks/, however long its path; a
// second start reaches the instance there, and no other user does.
#include "gui/shell/InstanceChannel.h"
#include "gui/shell/PrivateRuntimeFolder.h"

#include "controls/QtTestApplication.h"
#include "support/KilledChild.h"
#include "support/TestSupport.h"
#include "utility/files/DataFolder.h"

#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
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

        const fs::path socket = InstanceChannelPath();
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
        PrivateRuntimeFolder folder(longName);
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

// The temporary folder's name of this user taken by another one, as a hostile local user leaves
// it; as root the folder is given to another user, else it is opened to everyone.
void TakeTemporaryName(const fs::path& temp)
{
    fs::create_directories(OwnTemporaryFolder(temp));
    if (geteuid() == 0)
        ASSERT_EQ(chown(OwnTemporaryFolder(temp).c_str(), geteuid() + 4242, -1), 0);
    else
        ASSERT_EQ(chmod(OwnTemporaryFolder(temp).c_str(), 0777), 0);
}

// Another local user's attempt to connect to the socket, made with every search of the path up
// to the socket's folder granted (through a descriptor of the folder handed over): 0 when it is
// refused for want of permission, 1 when it connects, 2 for any other outcome.
int OtherUserConnects(const fs::path& socketPath)
{
    const int folder = open(socketPath.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return 2;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folder,
                  socketPath.filename().c_str());
    const int outcome = testsupport::RunInChild([&] {
        if (setgid(4242) != 0 || setuid(4242) != 0)
            return 2;
        const int attempt = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(attempt, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return 1;
        return errno == EACCES ? 0 : 2;
    });
    close(folder);
    return outcome;
}

// No runtime folder, the temporary name taken, and a data folder whose path is far longer than a
// socket's address may be: the instance listens in the data folder's Locks/, a second start
// reaches it and has its window activated, and another user is refused.
TEST(PrivateRuntimeFolderTest, ASecondStartReachesTheInstanceHoweverLongTheDataFoldersPath)
{
    TestApplication();
    const fs::path scratch = testsupport::MakeScratchFolder("long");
    const fs::path dataFolder = scratch / ("d" + std::string(150, 'x')) / "4";
    const std::string ownDataFolder = GetDataFolderPath().string();
    setenv("PURSUIVO_DATA_DIR", dataFolder.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(TakeTemporaryName(scratch / "tmp"));
    GetDataFolder();

    QWidget window;
    window.showMinimized();
    CInstanceServer server([&window] { return &window; });
    ASSERT_TRUE(server.Listen());
    const fs::path socket = InstanceChannelPath();
    EXPECT_EQ(socket.parent_path(), dataFolder / "Locks");
    EXPECT_GT(socket.string().size(), sizeof(sockaddr_un::sun_path));
    struct stat status {};
    ASSERT_EQ(stat(socket.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 077, 0u) << "the socket is this user's only";

    std::atomic<bool> answered{false};
    std::string failure;
    std::thread secondStart([&] {
        try {
            SwitchToActiveInstance();
        } catch (const std::exception& error) {
            failure = error.what();
        }
        answered = true;
    });
    QElapsedTimer patience; // a hang detector, not a time bound
    patience.start();
    while (!answered && patience.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    secondStart.join();
    EXPECT_EQ(failure, "");
    EXPECT_FALSE(window.isMinimized()) << "the instance's window is activated";
    if (geteuid() == 0) {
        EXPECT_EQ(OtherUserConnects(socket), 0);
    }

    server.Close();
    EXPECT_FALSE(fs::exists(socket)) << "the socket goes with the server";
    setenv("PURSUIVO_DATA_DIR", ownDataFolder.c_str(), 1);
    unsetenv("TMPDIR");
}

} // namespace
