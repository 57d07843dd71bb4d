// The removal folder takes a reported message out of its folder at once and deletes it later:
// by the time it is closed, whatever it took is gone; closed, it takes nothing.
#include "senddaemon/RemovalFolder.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using SendDaemon::CRemovalFolder;
namespace fs = std::filesystem;

namespace {

TEST(RemovalFolder, TakesFilesAtOnceAndHasDeletedThemWhenClosed)
{
    const fs::path account = testsupport::MakeScratchFolder("account");
    const fs::path inFlight = account / ".Queue" / "1";
    fs::create_directories(inFlight);
    std::vector<fs::path> files;
    for (const char* name : {"a.eml", "b.eml", "c.eml"}) {
        files.push_back(inFlight / name);
        testsupport::WriteFileBytes(files.back(), "Subject: x\r\n\r\nbody\r\n");
    }
    // Another file of the same name as one taken: replaced, and deleted all the same.
    fs::create_directories(account / ".Queue" / "2");
    files.push_back(account / ".Queue" / "2" / "a.eml");
    testsupport::WriteFileBytes(files.back(), "Subject: y\r\n\r\nbody\r\n");

    CRemovalFolder removal;
    ASSERT_TRUE(removal.Open(account));
    for (const fs::path& file : files) {
        ASSERT_TRUE(removal.Take(file));
        EXPECT_FALSE(fs::exists(file));
    }
    EXPECT_FALSE(removal.Take(inFlight / "gone.eml"));
    removal.Close();
    EXPECT_TRUE(fs::is_empty(account / ".Removed"));

    fs::path left = inFlight / "d.eml";
    testsupport::WriteFileBytes(left, "Subject: z\r\n\r\nbody\r\n");
    EXPECT_FALSE(removal.Take(left));
    EXPECT_TRUE(fs::exists(left));
}

} // namespace
