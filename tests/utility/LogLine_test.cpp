/*
 * Pins the text layout of a log line and the way back from it. FormatLogLine puts time, padded
 * level tag, optional number in brackets and message together; ParseLogLine finds the tag again
 * and splits the line around it. Times are formatted in local time, so the fixture sets the zone
 * to UTC first.
 */
#include "utility/log/LogLine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// 2012-09-19 14:03:07 in UTC.
constexpr std::time_t kTime = 1348063387;

class LogLineTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the changed TZ value.
        tzset();
    }
};

TEST_F(LogLineTest, LayoutIsFixedWidthByteForByte)
{
    // The message part begins at offset 40: 19 characters of time, 7 spaces and a tag field of 14.
    // "[ERROR]" gets 7 spaces and "[DEBUGLVL2]" gets 3. A level without a tag leaves the field
    // blank, and CR and LF are removed from the message so that an entry stays on one line.
    EXPECT_EQ(FormatLogLine(kTime, LogLevel::Error, "3", "Cannot connect."),
              "2012-09-19 14:03:07       [ERROR]       (3) Cannot connect.\n");
    EXPECT_EQ(FormatLogLine(kTime, LogLevel::Debug2, "", "x"),
              "2012-09-19 14:03:07       [DEBUGLVL2]   x\n");
    EXPECT_EQ(FormatLogLine(kTime, static_cast<LogLevel>(9), "", "odd"),
              "2012-09-19 14:03:07       " + std::string(14, ' ') + "odd\n");
    EXPECT_EQ(FormatLogLine(kTime, LogLevel::Info, "", "one\r\ntwo\nthree\r"),
              "2012-09-19 14:03:07       [INFO]        onetwothree\n");
    EXPECT_EQ(FormatLogLine(kTime, LogLevel::Warning, "", ""),
              "2012-09-19 14:03:07       [WARNING]     \n");
}

TEST_F(LogLineTest, TagsAreTheSixKnownOnes)
{
    EXPECT_EQ(LogLevelTag(LogLevel::Warning), "[WARNING]");
    EXPECT_EQ(LogLevelTag(LogLevel::Error), "[ERROR]");
    EXPECT_EQ(LogLevelTag(LogLevel::Fatal), "[FATAL]");
    EXPECT_EQ(LogLevelTag(LogLevel::Info), "[INFO]");
    EXPECT_EQ(LogLevelTag(LogLevel::Debug), "[DEBUG]");
    EXPECT_EQ(LogLevelTag(LogLevel::Debug2), "[DEBUGLVL2]");
    EXPECT_EQ(LogLevelTag(static_cast<LogLevel>(-1)), "");
}

TEST_F(LogLineTest, ParsesWhatItFormats)
{
    std::string time, message;
    LogLevel level = LogLevel::Info;
    // The number is not split off again but stays in front of the message, and the trailing spaces
    // are lost.
    ASSERT_TRUE(ParseLogLine(FormatLogLine(kTime, LogLevel::Fatal, "12", "Disk full  "), &time,
                             &level, &message));
    EXPECT_EQ(time, "2012-09-19 14:03:07");
    EXPECT_EQ(level, LogLevel::Fatal);
    EXPECT_EQ(message, "(12) Disk full");
}

TEST_F(LogLineTest, ParseRefusesLinesWithoutAKnownTag)
{
    struct Case {
        const char* line;
        // A caller that asks for the level needs a complete, known tag in upper case. With a null
        // level pointer an opening bracket is enough, so "[ERROR no end" passes only then.
        bool withLevel;
        bool withoutLevel;
    };
    const Case cases[] = {
        {"", false, false},
        {"no tag at all", false, false},
        {"2012-09-19 [ERROR no end", false, true},
        {"2012-09-19 [error] lower case", false, true},
        {"2012-09-19 [NOTICE] unknown", false, true},
        {"[INFO]", true, true},
    };
    for (const Case& test : cases) {
        LogLevel level;
        std::string message;
        EXPECT_EQ(ParseLogLine(test.line, nullptr, &level, &message), test.withLevel) << test.line;
        EXPECT_EQ(ParseLogLine(test.line, nullptr, nullptr, &message), test.withoutLevel)
            << test.line;
    }
}

} // namespace
