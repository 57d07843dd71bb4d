// Reading a file where a check found it: a link anywhere on the path (one that was not there
// when the path was resolved) stops the read, and a pipe is never opened.
#include "utility/files/ReadWithoutLinks.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using Outcome = LinkFreeRead::Outcome;

TEST(ReadWithoutLinks, ReadsOnlyAFileWhosePathHoldsNoLink)
{
    // Made canonical first, because a link in the scratch folder's own path would otherwise turn
    // the expected reads into Outcome::Link.
    const fs::path root = fs::canonical(testsupport::MakeScratchFolder("read-without-links"));
    fs::create_directories(root / "page" / "pics");
    fs::create_directories(root / "outside");
    testsupport::WriteFileBytes(root / "page" / "pics" / "logo.png", "inside bytes");
    testsupport::WriteFileBytes(root / "outside" / "secret.png", "outside bytes");
    // One link is the file itself and the other, below, is a folder on the way to it. Both targets
    // exist and are readable, so a read that followed them would return "outside bytes" instead of
    // failing.
    fs::create_symlink(root / "outside" / "secret.png", root / "page" / "linked.png");
    fs::create_directory_symlink(root / "outside", root / "page" / "shared");
    // Nobody writes to this pipe, so opening it for reading in the usual way would hang the test.
    ASSERT_EQ(::mkfifo((root / "page" / "pipe.png").c_str(), 0600), 0);

    const struct {
        const char* what;
        fs::path file;
        // The greatest number of bytes to return, not a limit on the file's size.
        std::size_t limit;
        Outcome outcome;
        std::string bytes;
    } cases[] = {
        {"a file", root / "page" / "pics" / "logo.png", 1000, Outcome::Read, "inside bytes"},
        {"a file cut at the limit", root / "page" / "pics" / "logo.png", 6, Outcome::Read,
         "inside"},
        {"a link as the file", root / "page" / "linked.png", 1000, Outcome::Link, ""},
        {"a link as a folder", root / "page" / "shared" / "secret.png", 1000, Outcome::Link, ""},
        {"a pipe (never opened: it would block)", root / "page" / "pipe.png", 1000,
         Outcome::NotAFile, ""},
        {"a folder", root / "page" / "pics", 1000, Outcome::NotAFile, ""},
        {"a missing file", root / "page" / "gone.png", 1000, Outcome::Unreadable, ""},
        {"a file as a folder", root / "page" / "pics" / "logo.png" / "x", 1000,
         Outcome::Unreadable, ""},
        {"a relative path", "page/pics/logo.png", 1000, Outcome::Unreadable, ""},
    };
    // Outcomes other than Read must come with no bytes. A missing file, a file used as a folder
    // and a relative path are all Unreadable, kept apart from Link.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LinkFreeRead read = ReadWithoutLinks(c.file, c.limit);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.bytes, c.bytes);
        if (c.outcome == Outcome::Read) {
            // Both readable cases use the same 12-byte file. With a limit of 6 the bytes are
            // "inside" while the size is still 12, which lets a caller notice the cut.
            EXPECT_EQ(read.size, 12u);
        }
    }
}

} // namespace
