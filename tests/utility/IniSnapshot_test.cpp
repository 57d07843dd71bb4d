/*
 * Pins down how soon a CIniSnapshot shows a change to an INI file. Scratch files are written
 * through WriteIniFileValue or as raw bytes, and one snapshot object is asked for the same key
 * before and after. A write through the process's own INI function and a switch to another path
 * must show at the very next read, while an outside edit may take until kRecheckInterval has
 * passed.
 */
#include "utility/settings/IniSnapshot.h"

#include "utility/settings/IniFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The fallback text tells a missing key from one that is stored with an empty value.
std::string ValueOf(CIniSnapshot& snapshot, const fs::path& file)
{
    return snapshot.Get(file)->Find("Section", "Key").value_or("<absent>");
}

TEST(IniSnapshot, AWriteOfTheProcessIsSeenAtTheNextRead)
{
    const fs::path file = testsupport::MakeScratchFolder("snapshot") / "a.cfg";
    CIniSnapshot snapshot;
    EXPECT_EQ(ValueOf(snapshot, file), "<absent>");
    // Nothing waits between write and read, so relying on the timed recheck alone would not pass.
    for (const char* value : {"1", "22", "3"}) {
        ASSERT_EQ(WriteIniFileValue(file, "Section", "Key", value), 0);
        EXPECT_EQ(ValueOf(snapshot, file), value);
    }
}

TEST(IniSnapshot, AnotherFileIsLoadedAtOnce)
{
    const fs::path folder = testsupport::MakeScratchFolder("snapshot");
    testsupport::WriteFileBytes(folder / "one.cfg", "[Section]\nKey=one\n");
    // Both files have the same length and are written back to back, so the path is what tells them
    // apart.
    testsupport::WriteFileBytes(folder / "two.cfg", "[Section]\nKey=two\n");
    CIniSnapshot snapshot;
    EXPECT_EQ(ValueOf(snapshot, folder / "one.cfg"), "one");
    EXPECT_EQ(ValueOf(snapshot, folder / "two.cfg"), "two");
    EXPECT_EQ(ValueOf(snapshot, folder / "one.cfg"), "one");
}

// The folder's file by name, as the settings read it: another data folder or name is another file.
TEST(IniSnapshot, AFileInAnotherFolderIsLoadedAtOnce)
{
    const fs::path first = testsupport::MakeScratchFolder("snapshot");
    const fs::path second = testsupport::MakeScratchFolder("snapshot");
    testsupport::WriteFileBytes(first / "a.cfg", "[Section]\nKey=first\n");
    testsupport::WriteFileBytes(second / "a.cfg", "[Section]\nKey=second\n");
    testsupport::WriteFileBytes(second / "b.cfg", "[Section]\nKey=named\n");
    CIniSnapshot snapshot;
    auto valueIn = [&](const fs::path& folder, const char* name) {
        return snapshot.GetInFolder(folder, name)->Find("Section", "Key").value_or("<absent>");
    };
    // The steps change the folder alone, then the name alone, then both at once.
    EXPECT_EQ(valueIn(first, "a.cfg"), "first");
    EXPECT_EQ(valueIn(second, "a.cfg"), "second");
    EXPECT_EQ(valueIn(second, "b.cfg"), "named");
    EXPECT_EQ(valueIn(first, "a.cfg"), "first");
}

TEST(IniSnapshot, AHandEditIsSeenOnceTheRecheckIntervalHasPassed)
{
    const fs::path file = testsupport::MakeScratchFolder("snapshot") / "a.cfg";
    testsupport::WriteFileBytes(file, "[Section]\nKey=old\n");
    CIniSnapshot snapshot;
    // Loads the old content first; without this read the last one would be a first load and prove
    // nothing.
    EXPECT_EQ(ValueOf(snapshot, file), "old");
    // Written as another process would: no INI write of this process announces it.
    testsupport::WriteFileBytes(file, "[Section]\nKey=new\nOther=1\n");
    std::this_thread::sleep_for(CIniSnapshot::kRecheckInterval + std::chrono::milliseconds(200));
    EXPECT_EQ(ValueOf(snapshot, file), "new");
}

} // namespace
