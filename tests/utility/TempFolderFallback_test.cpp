// The fallback of the temporary folder, when the data folder cannot be created. The folder is
// chosen once per process, so each case runs in a child forked from a parent that has never
// chosen one: keep every other use of GetTempFolder out of this executable.
#include "utility/files/TempFolder.h"

#include "utility/files/PathText.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

unsigned Mode(const fs::path& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// GetTempFolder in a child process whose data folder cannot be created; returns the folder the
// child chose.
std::string FallbackTempFolder(const fs::path& systemTemp)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "pipe failed";
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        auto blocker = systemTemp / "not-a-folder";
        testsupport::WriteFileBytes(blocker, "x");
        setenv("PURSUIVO_DATA_DIR", (blocker / "data").c_str(), 1);
        setenv("TMPDIR", systemTemp.c_str(), 1);
        std::string chosen;
        try {
            chosen = GetTempFolder().string();
        } catch (const std::exception& error) {
            chosen = std::string("threw: ") + error.what();
        }
        (void)!write(channel[1], chosen.data(), chosen.size());
        _exit(0);
    }
    close(channel[1]);
    std::string chosen;
    char buffer[512];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0)
        chosen.append(buffer, static_cast<std::size_t>(got));
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return chosen;
}

} // namespace

TEST(TempFolder, FallbackIsPrivateToTheUser)
{
    auto systemTemp = testsupport::MakeScratchFolder("systemtemp");
    auto own = systemTemp / ("pursuivo-" + std::to_string(geteuid()));
    EXPECT_EQ(FallbackTempFolder(systemTemp), (own / "~ZRN").string());
    EXPECT_EQ(Mode(own), 0700u);
    EXPECT_TRUE(fs::is_directory(own / "~ZRN"));

    // A folder of that name that others may enter (planted, or left open) is not used.
    auto shared = testsupport::MakeScratchFolder("systemtemp");
    auto planted = shared / ("pursuivo-" + std::to_string(geteuid()));
    fs::create_directories(planted);
    chmod(planted.c_str(), 0777);
    fs::path chosen = FallbackTempFolder(shared);
    EXPECT_EQ(chosen.filename(), "~ZRN");
    EXPECT_EQ(GetFolderFromPath(chosen).parent_path(), shared);
    EXPECT_NE(GetFolderFromPath(chosen), planted);
    EXPECT_EQ(Mode(GetFolderFromPath(chosen)), 0700u);
    EXPECT_TRUE(fs::is_empty(planted));
}
