/*
 * Checks that a message's body is copied without its headers. SkipHeaderLines reads the source up
 * to and including the first empty line, and CopyRemainingLines continues from that position, so
 * the two must run in this order on the same open file.
 */
#include "utility/files/MessageFileLines.h"

#include "utility/files/RetryFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

std::string CopiedBody(const std::string& message)
{
    auto folder = testsupport::MakeScratchFolder("lines");
    testsupport::WriteFileBytes(folder / "in.eml", message);
    // The source is opened in text mode, which turns CR LF into LF, while the binary target keeps
    // what is written. That is why the expected bodies have bare LFs.
    CRetryStdioFile source(folder / "in.eml", FileMode::modeRead);
    CRetryStdioFile target(folder / "out.txt",
                           FileMode::modeCreate | FileMode::modeWrite | FileMode::typeBinary);
    SkipHeaderLines(source);
    CopyRemainingLines(source, target);
    // Closed before reading back, so that buffered output is on disk.
    target.Close();
    return testsupport::ReadFileBytes(folder / "out.txt");
}

} // namespace

TEST(MessageFileLines, CopiesTheBodyAfterTheHeaders)
{
    struct Case {
        const char* name;
        std::string message;
        std::string body;
    };
    const Case cases[] = {
        {"crlf", "From: a\r\nTo: b\r\n\r\nline 1\r\n\r\nline 3", "line 1\n\nline 3\n"},
        {"lf", "Subject: x\n\nbody\n", "body\n"},
        {"no empty line", "From: a\r\nTo: b\r\n", ""},
        {"empty body", "From: a\r\n\r\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CopiedBody(c.message), c.body) << c.name;
}
