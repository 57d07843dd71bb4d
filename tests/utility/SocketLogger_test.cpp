#include "utility/net/SocketLogger.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(FileSocketLogger, WritesTheTraceLinesAndAppendsToAnEarlierTrace)
{
    auto path = testsupport::MakeScratchFolder("trace") / "SmtpTrace(7)";
    testsupport::WriteFileBytes(path, "earlier\r\n");
    {
        Utility::FileSocketLogger logger(path);
        logger.OnConnect("mail.example.test", 587, 30);
        logger.OnReceive("220 ready\r\n", 11);
        logger.OnSend("EHLO localhost\r\n", 16);
        logger.OnError(54);
        logger.OnDisconnect();
        // Flushed at every call: the whole trace is there while the logger lives.
        EXPECT_EQ(testsupport::ReadFileBytes(path),
                  "earlier\r\n"
                  "Connect to mail.example.test:587 (timeout: 30)\r\n"
                  ">220 ready\r\n"
                  "EHLO localhost\r\n"
                  "Error code: 54\r\n"
                  "Explicit disconnect\r\n");
    }
}

TEST(FileSocketLogger, AnUnopenableFileMakesASilentLogger)
{
    auto path = testsupport::MakeScratchFolder("trace") / "missing" / "SmtpTrace(1)";
    Utility::FileSocketLogger logger(path);
    logger.OnConnect("host", 25, 30);
    logger.OnDisconnect();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(FileSocketLogger, OnlyItsOwnerReadsItAndItRotatesAtItsSizeLimit)
{
    auto folder = testsupport::MakeScratchFolder("trace");
    auto path = folder / "PopTrace.txt";
    auto older = folder / "PopTrace.txt.1";
    {
        Utility::FileSocketLogger logger(path, 100);
        const std::string line(30, 'x');
        // 40 lines of 31 bytes: more than ten times the limit goes through the logger.
        for (int i = 0; i < 40; ++i)
            logger.OnReceive(line.data(), line.size());
        // One line far beyond the limit is cut to what room is left.
        const std::string flood(5000, 'y');
        logger.OnSend(flood.data(), flood.size());
    }
    ASSERT_TRUE(std::filesystem::exists(older));
    for (const auto& file : {path, older}) {
        SCOPED_TRACE(file.string());
        EXPECT_LE(std::filesystem::file_size(file), 100u);
        EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    // The newest events are kept: the flood's head ends the current file.
    EXPECT_TRUE(testsupport::ReadFileBytes(path).ends_with("yyyy"));
}

} // namespace
