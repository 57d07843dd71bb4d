#include "datalayer/CMemMapFile.h"

#include "TraceCapture.h"
#include "support/TestSupport.h"
#include "utility/process/NamedMutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using datalayertest::TraceOf;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

TEST(CMemMapFile, RefusesMissingAndEmptyFiles)
{
    auto folder = testsupport::MakeScratchFolder("map");
    CMemMapFile file;
    std::string trace = TraceOf([&] { EXPECT_FALSE(file.Open(folder / "missing.idx")); });
    EXPECT_NE(trace.find("CMemMapFile.cpp ("), std::string::npos) << trace;
    EXPECT_NE(trace.find("): Failed in call to CreateFile, GetLastError returned 2\n"),
              std::string::npos)
        << trace;

    WriteFileBytes(folder / "empty.idx", "");
    trace = TraceOf([&] { EXPECT_FALSE(file.Open(folder / "empty.idx")); });
    EXPECT_EQ(trace, "") << "an empty file is refused without a trace";
    EXPECT_EQ(file.Lock(0), nullptr);
}

TEST(CMemMapFile, ChangesThroughTheViewReachTheFile)
{
    auto path = testsupport::MakeScratchFolder("map") / "members.idx";
    WriteFileBytes(path, "hello");
    CMemMapFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.GetFileSize(), 5u);
    auto* view = static_cast<char*>(file.Lock(CMemMapFile::infiniteTimeout));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::memcmp(view, "hello", 5), 0);
    view[0] = 'j';
    EXPECT_TRUE(file.Unlock());
    EXPECT_FALSE(file.Unlock());
    file.Close();
    EXPECT_EQ(ReadFileBytes(path), "jello");
}

TEST(CMemMapFile, LockWaitsForTheMutexThatAnotherProcessHolds)
{
    auto path = testsupport::MakeScratchFolder("map") / "members.idx";
    WriteFileBytes(path, "data");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        NamedMutex mutex("MUTEX");
        mutex.lock();
        char byte = 1;
        (void)!write(ready[1], &byte, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);

    CMemMapFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.Lock(100), nullptr);
    EXPECT_NE(file.Lock(CMemMapFile::infiniteTimeout), nullptr);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
}
