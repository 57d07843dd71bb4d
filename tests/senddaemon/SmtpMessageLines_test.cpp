/*
 * Writes bytes to a scratch file, has them read back as SMTP lines and compares the result with
 * the exact bytes expected on the wire.
 */
#include "senddaemon/SmtpMessageLines.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

std::string Wire(const std::string& file)
{
    auto path = testsupport::MakeScratchFolder("lines") / "message.eml";
    testsupport::WriteFileBytes(path, file);
    SendDaemon::SmtpMessageLines lines;
    EXPECT_TRUE(lines.Open(path));
    std::string wire;
    // Each call adds to the same string, so the empty loop gathers the whole message. A false
    // return ends it, and the check of Failed() below tells the end of the file from a read error.
    while (lines.AppendNext(wire)) {
    }
    EXPECT_FALSE(lines.Failed());
    return wire;
}

TEST(SmtpMessageLines, LinesLeaveWithCrLfDotStuffingAndTheLengthLimit)
{
    // The longest piece sent as one line, CRLF not counted: 5000 characters leave as 4095 and 905,
    // and 9000 as 4095, 4095 and 810. A dot that comes first after a cut is doubled like one that
    // starts a line in the file.
    const std::string x4095(4095, 'x');
    struct Case {
        const char* name;
        std::string file;
        std::string wire;
    } cases[] = {
        {"crlf", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"bare lf", "a\nb\n", "a\r\nb\r\n"},
        {"dots", ".\r\n..x\r\n.y\r\nz.\r\n", "..\r\n...x\r\n..y\r\nz.\r\n"},
        {"no end", "a\r\nlast", "a\r\nlast\r\n"},
        {"empty", "", ""},
        {"empty lines", "\r\n\r\n", "\r\n\r\n"},
        {"longest", x4095 + "\r\n", x4095 + "\r\n"},
        {"5000", std::string(5000, 'x') + "\r\n", x4095 + "\r\n" + std::string(905, 'x') + "\r\n"},
        {"one over", x4095 + "y\n", x4095 + "\r\ny\r\n"},
        {"dot after cut", x4095 + ".y\r\n", x4095 + "\r\n..y\r\n"},
        {"long without end", std::string(9000, 'x'), x4095 + "\r\n" + x4095 + "\r\n" + std::string(810, 'x') + "\r\n"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Wire(test.file), test.wire) << test.name;
}

TEST(SmtpMessageLines, LinesAcrossReadBuffersStayWhole)
{
    std::string file;
    // Over 500,000 bytes, with a dot before every seventh line from the first on.
    for (int i = 0; i < 20000; ++i)
        file += (i % 7 == 0 ? "." : "") + std::to_string(i) + " some text of the body\r\n";
    std::string expected;
    for (int i = 0; i < 20000; ++i)
        expected += (i % 7 == 0 ? ".." : "") + std::to_string(i) + " some text of the body\r\n";
    EXPECT_EQ(Wire(file), expected);
}

TEST(SmtpMessageLines, AMissingFileDoesNotOpen)
{
    SendDaemon::SmtpMessageLines lines;
    EXPECT_FALSE(lines.Open(testsupport::MakeScratchFolder("lines") / "missing.eml"));
}

} // namespace
