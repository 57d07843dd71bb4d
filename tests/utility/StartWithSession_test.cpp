/*
 * Checks the autostart entry through which the desktop session starts this program, and the
 * quoting of its Exec line. The fixture deletes the entry before each of its tests, which then
 * work on one real file under XDG_CONFIG_HOME and look at it both through the functions and as raw
 * bytes. The quoting test compares plain strings and needs no fixture.
 */
#include "utility/settings/StartWithSession.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using testsupport::ReadFileBytes;

namespace {

class StartWithSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        // TestMain points XDG_CONFIG_HOME at a folder of this test run.
        ASSERT_NE(std::getenv("XDG_CONFIG_HOME"), nullptr);
        // The path is the same for all tests of the process, so an entry left by an earlier one
        // would break the first "not enabled" check. Removing an absent file is no error.
        std::filesystem::remove(GetAutostartEntryPath());
    }
};

TEST_F(StartWithSessionTest, EnableWritesOneEntryNamingThisProgram)
{
    EXPECT_EQ(GetAutostartEntryPath(), std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) /
                                           "autostart" / "Pursuivo.desktop");
    EXPECT_FALSE(IsStartWithWindowsEnabled());
    ASSERT_TRUE(EnableStartWithWindows());
    ASSERT_TRUE(EnableStartWithWindows());
    EXPECT_TRUE(IsStartWithWindowsEnabled());

    std::string entry = ReadFileBytes(GetAutostartEntryPath());
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_NE(entry.find("\nExec=\"" + program + "\"\n"), std::string::npos) << entry;
    // First and last position agree only when "Exec=" occurs once; the check above has shown that
    // it does occur.
    EXPECT_EQ(entry.find("Exec="), entry.rfind("Exec=")) << "enabling twice keeps one entry";
}

TEST_F(StartWithSessionTest, DisableRemovesOnlyAnEnabledEntry)
{
    EXPECT_TRUE(DisableStartWithWindows()) << "nothing to disable is success";
    ASSERT_TRUE(EnableStartWithWindows());
    EXPECT_TRUE(DisableStartWithWindows());
    EXPECT_FALSE(std::filesystem::exists(GetAutostartEntryPath()));
    EXPECT_FALSE(IsStartWithWindowsEnabled());

    // Without an Exec line the entry does not count as enabled, so disabling succeeds and leaves
    // the file alone.
    testsupport::WriteFileBytes(GetAutostartEntryPath(), "[Desktop Entry]\nType=Application\n");
    EXPECT_FALSE(IsStartWithWindowsEnabled());
    EXPECT_TRUE(DisableStartWithWindows());
    EXPECT_TRUE(std::filesystem::exists(GetAutostartEntryPath())) << "not ours to remove";

    testsupport::WriteFileBytes(GetAutostartEntryPath(),
                                "[Desktop Entry]\nExec=\"/usr/bin/x\"\nHidden=true\n");
    EXPECT_FALSE(IsStartWithWindowsEnabled()) << "a hidden entry does not start anything";
}

TEST(DesktopExecQuoting, ReservedCharactersAreEscapedTwice)
{
    EXPECT_EQ(QuoteDesktopExecArgument("/opt/Pursuivo 4/pursuivo"), "\"/opt/Pursuivo 4/pursuivo\"");
    // A backslash goes before each reserved character and is then itself doubled, so $ ends up
    // behind two backslashes. By the same two steps the single backslash in the next check becomes
    // four.
    EXPECT_EQ(QuoteDesktopExecArgument("/a\"b`c$d"), "\"/a\\\\\"b\\\\`c\\\\$d\"");
    EXPECT_EQ(QuoteDesktopExecArgument("/a\\b"), "\"/a\\\\\\\\b\"");
    EXPECT_EQ(QuoteDesktopExecArgument("/100%/x"), "\"/100%%/x\"");
}

} // namespace
