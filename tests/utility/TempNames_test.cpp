/*
 * Checks the making of unique temporary files and folders, the temporary folder of the process,
 * and the guard that removes its folders when it goes out of scope. The tests work on real scratch
 * folders and read names, modes and counts back from disk. Failures show in a false result and in
 * the last error message, which the guard has to leave as the caller set it.
 */
#include "utility/files/TempFolder.h"
#include "utility/files/TempFoldersGuard.h"
#include "utility/files/TempNames.h"

#include "utility/runtime/LastError.h"
#include "utility/files/PathText.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Gives the nine permission bits, or 0 when stat fails, so a missing path cannot pass for the 0700
// or 0600 expected below.
unsigned Mode(const fs::path& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

} // namespace

TEST(TempNames, UniqueUnderConcurrentCreation)
{
    auto base = testsupport::MakeScratchFolder("temp");
    std::mutex namesMutex;
    std::set<fs::path> names;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Odd threads make files and even ones folders, all in one base: 8 threads with 40 names each
    // give 320. The lambda copies t, since the loop goes on changing it while the threads run.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                fs::path path;
                bool made = t % 2 ? CreateTempFileNameEx(base, "tmp", path)
                                  : CreateTempDirNameEx(base, path);
                if (!made) {
                    ++failures;
                    continue;
                }
                // The set is shared by all threads and needs the lock; the failure count is atomic
                // and does not.
                std::lock_guard lock(namesMutex);
                names.insert(path);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    // The set drops duplicates, so it reaches 320 only if no name was handed out twice.
    EXPECT_EQ(names.size(), 320u);
    std::size_t onDisk = std::distance(fs::directory_iterator(base), fs::directory_iterator());
    EXPECT_EQ(onDisk, 320u) << "every name was created, none twice";
}

TEST(TempNames, ShapesAndModes)
{
    auto base = testsupport::MakeScratchFolder("temp") / "missing" / "parent";
    fs::path folder = CreateTempDirName(base);
    EXPECT_EQ(GetFolderFromPath(folder), base) << "missing parents of the base are created";
    EXPECT_EQ(Mode(folder), 0700u);
    EXPECT_NE(folder.filename().string().find_first_of("0123456789"), std::string::npos);

    fs::path file = CreateTempFileName(folder, "eml");
    EXPECT_EQ(GetFileExtension(file), "eml");
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_EQ(Mode(file), 0600u);

    // An empty extension leaves out the dot as well, and the name is digits only.
    fs::path bare = CreateTempFileName(folder, "");
    EXPECT_EQ(bare.filename().string().find('.'), std::string::npos);
    EXPECT_EQ(bare.filename().string().find_first_not_of("0123456789"), std::string::npos);

    fs::path odd = CreateTempFileName(folder, "../x");
    EXPECT_EQ(GetFolderFromPath(odd), folder) << "the extension cannot leave the base folder";
}

TEST(TempNames, FailuresEndInsteadOfLooping)
{
    auto root = testsupport::MakeScratchFolder("temp");
    // Nothing can be created below a regular file, whatever name is tried, so a retry with new
    // names would not end.
    testsupport::WriteFileBytes(root / "file", "x");
    fs::path path;
    EXPECT_FALSE(CreateTempDirNameEx(root / "file", path));
    EXPECT_TRUE(GetLastErrorMessage().starts_with("Failed to create the directory"));
    // A missing base is an error for a file, whereas CreateTempDirName above creates the missing
    // parents.
    EXPECT_FALSE(CreateTempFileNameEx(root / "absent", "tmp", path));
    EXPECT_TRUE(GetLastErrorMessage().starts_with("Error saving file")) << GetLastErrorMessage();
    EXPECT_TRUE(path.empty());
}

TEST(TempFolder, LivesInTheDataFolderAndComesBack)
{
    fs::path folder = GetTempFolder();
    EXPECT_EQ(folder, testsupport::DataFolder() / "Temp");
    // The folder has already been chosen here, so the next call must create it again and not
    // merely return a remembered path.
    fs::remove_all(folder);
    EXPECT_EQ(GetTempFolder(), folder);
    EXPECT_TRUE(fs::is_directory(folder));

    fs::path file = CreateTempFileInTempFolder();
    EXPECT_EQ(GetFolderFromPath(file), folder);
    EXPECT_EQ(GetFileExtension(file), "tmp");
}

TEST(TempFoldersGuard, RemovesEveryFolderWhateverItHolds)
{
    auto root = testsupport::MakeScratchFolder("guard");
    fs::create_directories(root / "empty");
    fs::create_directories(root / "full" / "sub");
    testsupport::WriteFileBytes(root / "full" / "sub" / "file.txt", "x");
    fs::create_directories(root / "gone");

    // Trace and capture must be on before the guard's scope ends, because its messages come from
    // the destructor.
    setenv("PURSUIVO_DEBUG_TRACE", "1", 1);
    testing::internal::CaptureStderr();
    SetLastErrorMessage("caller's error");
    {
        CTempFoldersGuard guard;
        // The folder that will be missing is added first: its failure must not keep the two after
        // it from being removed.
        guard.Add(root / "gone");
        guard.Add(root / "empty");
        guard.Add(root / "full");
        fs::remove(root / "gone");
    }
    std::string trace = testing::internal::GetCapturedStderr();
    // The environment belongs to the whole process, so the trace would stay on for later tests.
    unsetenv("PURSUIVO_DEBUG_TRACE");

    EXPECT_FALSE(fs::exists(root / "empty"));
    EXPECT_FALSE(fs::exists(root / "full"));
    // The removal of "gone" fails inside the guard, yet the message set before the scope has to
    // survive.
    EXPECT_EQ(GetLastErrorMessage(), "caller's error");
    auto gone = (root / "gone").string();
    EXPECT_NE(trace.find("The temporary directory \"" + gone + "\" is not empty.\n"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("Cannot remove the temporary directory \"" + gone + "\".\n"),
              std::string::npos)
        << trace;
}
