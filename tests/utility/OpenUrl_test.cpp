/*
 * Checks which addresses OpenUrl hands to the desktop's xdg-open and that they arrive unchanged.
 * The fixture puts its own script of that name first in PATH, and the script appends its arguments
 * to a file. The test opens addresses and then waits for the file to hold the expected number of
 * lines, because the script may still be running when OpenUrl returns.
 */
#include "utility/process/OpenUrl.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

namespace {

// A stand-in "xdg-open" first in PATH that records the address it was given.
class OpenUrlTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto bin = testsupport::MakeScratchFolder("bin");
        record = bin / "opened.txt";
        auto handler = bin / "xdg-open";
        // Each argument goes on its own line, so an address split into two arguments would raise
        // the line count.
        testsupport::WriteFileBytes(handler, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" +
                                                 record.string() + "'\n");
        chmod(handler.c_str(), 0755);
        savedPath = std::getenv("PATH");
        // The old PATH stays behind the new folder, because the rest of the system's programs must
        // still be found.
        setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }

    // Polls every 10 ms, up to 500 times, so it gives up after about five seconds. Counting line
    // ends rather than just checking for the file avoids returning a half-written record.
    std::string Recorded(std::size_t lines)
    {
        for (int i = 0; i < 500; ++i) {
            if (std::filesystem::exists(record)) {
                std::string text = testsupport::ReadFileBytes(record);
                if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines)
                    return text;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "(nothing recorded)";
    }

    std::filesystem::path record;
    std::string savedPath;
};

TEST_F(OpenUrlTest, OpensWebAndMailAddressesOnly)
{
    const char* refused[] = {
        "file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/", "-h", "http://",
        "http://a b",         "http://a\nb",         "/usr/bin/xterm",     ""};
    for (const char* address : refused)
        EXPECT_FALSE(OpenUrl(address)) << address;

    // The "$(id)" must be recorded literally, which shows that no shell expands the address on the
    // way.
    EXPECT_TRUE(OpenUrl("https://example.org/help?topic=1&x=$(id)"));
    // The scheme is matched without regard to case, and the address is passed on in the case it
    // was given.
    EXPECT_TRUE(OpenUrl("HTTP://EXAMPLE.ORG/"));
    EXPECT_TRUE(OpenUrl("mailto:support@example.org"));
    std::string opened = Recorded(3);
    EXPECT_NE(opened.find("https://example.org/help?topic=1&x=$(id)\n"), std::string::npos)
        << opened;
    EXPECT_NE(opened.find("HTTP://EXAMPLE.ORG/\n"), std::string::npos);
    EXPECT_NE(opened.find("mailto:support@example.org\n"), std::string::npos);
    EXPECT_EQ(std::count(opened.begin(), opened.end(), '\n'), 3) << "refused addresses never ran";
}

} // namespace
