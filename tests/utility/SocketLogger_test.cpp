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

} // namespace
