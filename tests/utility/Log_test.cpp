/*
 * Tests the log from the level filter down to the bytes in the file. WriteLog checks the current
 * settings for each line, adds a thread number if a source supplies one, appends to the log file
 * and tells a hook. Further tests trim, load and copy that file, and the last one writes to it
 * from several processes at once. Settings, log file, hook and number source are shared by the
 * whole process, so the fixture resets them around each test.
 */
#include "utility/log/Log.h"

#include "utility/log/LogFile.h"
#include "utility/log/LogFileLines.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/runtime/ZqkException.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// Returns the log as it is on disk now, without the line feeds; a missing file counts as an empty
// log.
std::vector<std::string> FileLines()
{
    std::vector<std::string> lines;
    if (!std::filesystem::exists(GetLogFilePath()))
        return lines;
    std::istringstream in(ReadFileBytes(GetLogFilePath()));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::mutex hookMutex;
std::vector<std::string> hookedLines; // guarded by hookMutex

// Receives the finished line, including its line feed.
void RecordLine(std::time_t, const std::string& line)
{
    std::lock_guard lock(hookMutex);
    hookedLines.push_back(line);
}

class LogTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::remove(GetConfigFilePath());
        // Through the program's own writes, which the next line sees; a file removed by hand is
        // noticed only within a second.
        SetSettingInt(1, Settings::Service::EnableLogging);
        SetSettingInt(0, Settings::Service::LogErrorsOnly);
        SetSettingInt(0, Settings::Execution::DebugMode);
        std::filesystem::remove(GetLogFilePath());
        std::lock_guard lock(hookMutex);
        hookedLines.clear();
    }
    void TearDown() override
    {
        // A hook or number source left in place would also act on the lines of later tests.
        SetLogLineHook(nullptr);
        SetLogThreadNumberSource(nullptr);
    }
};

TEST(LogFilter, LevelsPassAsTheSwitchesSay)
{
    using L = LogLevel;
    // A value that is none of the named levels; it is treated like Info and passes unless only
    // errors are wanted.
    const auto unknown = static_cast<LogLevel>(6);
    struct Case {
        LogSwitches switches;
        std::set<LogLevel> passing;
    };
    // The switches are enable, errors only and debug mode. With enable at 0 nothing passes,
    // whatever the debug mode. Debug lines depend on the debug mode alone, so {1, 1, 1} drops Info
    // but keeps Debug. Any enable value other than 0 counts as on, and a debug mode of 2 or more
    // adds Debug2.
    const Case cases[] = {
        {{0, 0, 2}, {}},
        {{1, 0, 0}, {L::Warning, L::Error, L::Fatal, L::Info, unknown}},
        {{1, 1, 0}, {L::Error, L::Fatal}},
        {{1, 1, 1}, {L::Error, L::Fatal, L::Debug}},
        {{1, 0, 1}, {L::Warning, L::Error, L::Fatal, L::Info, L::Debug, unknown}},
        {{1, 1, 2}, {L::Error, L::Fatal, L::Debug, L::Debug2}},
        {{5, 0, 7}, {L::Warning, L::Error, L::Fatal, L::Info, L::Debug, L::Debug2, unknown}},
    };
    for (const Case& test : cases)
        for (LogLevel level :
             {L::Warning, L::Error, L::Fatal, L::Info, L::Debug, L::Debug2, unknown})
            EXPECT_EQ(IsLogLevelEnabled(level, test.switches), test.passing.contains(level))
                << "enable " << test.switches.enableLogging << ", errors only "
                << test.switches.logErrorsOnly << ", debug " << test.switches.debugMode
                << ", level " << static_cast<int>(level);
}

TEST_F(LogTest, SettingsDecideWhatIsWrittenAtTheNextLine)
{
    SetLogLineHook(&RecordLine);
    WriteLog(LogLevel::Info, "first %d", 1);
    WriteLog(LogLevel::Debug, "hidden");
    // From here the switches are {1, 1, 1}: the warning is dropped, the error and the Debug line
    // are written, and Debug2 would need debug mode 2.
    SetSettingInt(1, Settings::Service::LogErrorsOnly);
    SetSettingInt(1, Settings::Execution::DebugMode);
    WriteLog(LogLevel::Warning, "hidden");
    WriteLog(LogLevel::Error, "second %s", "error");
    WriteLog(LogLevel::Debug, "third");
    WriteLog(LogLevel::Debug2, "hidden");
    SetSettingInt(0, Settings::Service::EnableLogging);
    WriteLog(LogLevel::Fatal, "hidden");

    auto lines = FileLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with("[INFO]        first 1"));
    EXPECT_TRUE(lines[1].ends_with("[ERROR]       second error"));
    EXPECT_TRUE(lines[2].ends_with("[DEBUG]       third"));
    std::lock_guard lock(hookMutex);
    ASSERT_EQ(hookedLines.size(), 3u) << "the disabled log notifies nobody";
    EXPECT_EQ(hookedLines[1], lines[1] + "\n");
}

TEST_F(LogTest, NumberedThreadsGetTheirPrefix)
{
    // The source fills in the number as text and returns true; false means that the thread has
    // none, and the brackets are left out.
    SetLogThreadNumberSource([](std::string& number) {
        number = "7";
        return true;
    });
    WriteLog(LogLevel::Info, "numbered");
    SetLogThreadNumberSource([](std::string&) { return false; });
    WriteLog(LogLevel::Info, "plain");
    auto lines = FileLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("[INFO]        (7) numbered"));
    EXPECT_TRUE(lines[1].ends_with("[INFO]        plain"));
}

TEST_F(LogTest, ARemovedDataFolderComesBack)
{
    WriteLog(LogLevel::Info, "before");
    // This setting would hide the Info line below. That the line appears shows that the settings
    // were read again after the folder went, and not kept from before.
    SetSettingInt(1, Settings::Service::LogErrorsOnly);
    std::filesystem::remove_all(testsupport::DataFolder());
    WriteLog(LogLevel::Info, "after"); // the settings are gone with the folder: defaults apply
    auto lines = FileLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("[INFO]        after"));
}

// The log stays open between lines, but a line always goes to the file that has the name now.
TEST_F(LogTest, ALogMovedOrDeletedByHandIsMadeAnewAtTheNextLine)
{
    const auto moved = GetLogFilePath().parent_path() / "log.old";
    WriteLog(LogLevel::Info, "first");
    // A handle opened before the rename would still lead to the moved file, which is why log.old
    // is searched for "second" at the end.
    std::filesystem::rename(GetLogFilePath(), moved);
    WriteLog(LogLevel::Info, "second");
    std::filesystem::remove(GetLogFilePath());
    WriteLog(LogLevel::Info, "third");
    auto lines = FileLines();
    // The file with "second" was deleted, so the third line stands alone in a new one.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("[INFO]        third"));
    EXPECT_EQ(ReadFileBytes(moved).find("second"), std::string::npos);
    // The fixture removes only the log itself, so this file would stay behind.
    std::filesystem::remove(moved);
}

TEST_F(LogTest, TrimKeepsTheTailFromALineBoundary)
{
    // 5,000 bytes; a line begins exactly at byte 4,488 (5,000 - 1,024 / 2).
    std::string head(4488, 'a');
    head.back() = '\n';
    std::string dropped = std::string(99, 'b') + "\n";
    // 411 letters and a line feed make 412 bytes, which brings the total to 4,488 + 100 + 412 =
    // 5,000.
    std::string kept = std::string(5000 - 4488 - 100 - 1, 'c') + "\n";
    WriteFileBytes(GetLogFilePath(), head + dropped + kept);
    ASSERT_EQ(GetLogFileSize(), 5000);

    TrimLogFile(5000);
    EXPECT_EQ(GetLogFileSize(), 5000) << "a limit equal to the length changes nothing";
    // The cut starts at 4,488, but the text up to the next line feed is skipped even though a line
    // begins right there. The 100 bytes of b therefore go, and 412 bytes remain.
    TrimLogFile(1024);
    EXPECT_EQ(ReadFileBytes(GetLogFilePath()), kept);
}

TEST_F(LogTest, TrimBoundaryCases)
{
    struct Case {
        const char* name;
        std::string before;
        std::int32_t limit;
        std::string after;
    };
    // The start is the length minus half the limit, rounded down, and what is kept begins after
    // the next line feed. For the CR LF case that is 17 - 8 = 9, the line feed of "two", so
    // "three" remains. Limit 2 on 10 bytes starts at 9, the last byte, which is kept as it is;
    // limit 1 halves to 0 and starts at the end.
    const Case cases[] = {
        {"empties with limit 0", "line\n", 0, ""},
        {"shorter file is kept", "line\n", 6, "line\n"},
        {"negative limit changes nothing", "line\n", -4, "line\n"},
        {"no line feed after the start keeps nothing", "aaaa\nbbbbbbbbbb", 6, ""},
        {"start on the last byte keeps that byte", "aaaaaaaaa\n", 2, "\n"},
        {"limit 1 keeps nothing", "aaaaaaaaa\n", 1, ""},
        {"CR LF lines keep whole lines", "one\r\ntwo\r\nthree\r\n", 16, "three\r\n"},
    };
    for (const Case& test : cases) {
        WriteFileBytes(GetLogFilePath(), test.before);
        TrimLogFile(test.limit);
        // Trimming everything away leaves an empty file and does not delete it.
        ASSERT_TRUE(std::filesystem::exists(GetLogFilePath())) << test.name;
        EXPECT_EQ(ReadFileBytes(GetLogFilePath()), test.after) << test.name;
    }
    std::filesystem::remove(GetLogFilePath());
    TrimLogFile(10);
    EXPECT_FALSE(std::filesystem::exists(GetLogFilePath())) << "a missing log stays missing";
}

TEST_F(LogTest, LoadedLinesParseOrComeBackWhole)
{
    WriteLog(LogLevel::Warning, "careful");
    std::string existing = ReadFileBytes(GetLogFilePath());
    WriteFileBytes(GetLogFilePath(), existing + "stray text\r\n");

    LogFileLines lines;
    int progressCalls = 0;
    ASSERT_TRUE(lines.Load(GetLogFilePath(), true, [&] { ++progressCalls; }));
    EXPECT_EQ(lines.Count(), 2u);
    EXPECT_EQ(progressCalls, 2);

    std::string time, message;
    // Starts at a level the line does not have, so the result must come from GetLine.
    LogLevel level = LogLevel::Error;
    ASSERT_TRUE(lines.GetLine(0, time, message, level));
    EXPECT_EQ(level, LogLevel::Warning);
    EXPECT_EQ(message, "careful");
    EXPECT_EQ(time.size(), 19u);
    // A line without a tag still succeeds: all of it becomes the message, without CR LF, while
    // time and level are set to empty and Info and do not keep the values of the line before.
    ASSERT_TRUE(lines.GetLine(1, time, message, level));
    EXPECT_EQ(time, "");
    EXPECT_EQ(message, "stray text");
    EXPECT_EQ(level, LogLevel::Info);
    EXPECT_FALSE(lines.GetLine(2, time, message, level));

    // A failed load also drops the lines of the earlier one.
    EXPECT_FALSE(lines.Load(GetLogFilePath().string() + ".missing", false));
    EXPECT_EQ(lines.Count(), 0u);
}

TEST_F(LogTest, SaveCopiesAndReportsFailure)
{
    WriteLog(LogLevel::Error, "saved");
    auto folder = testsupport::MakeScratchFolder("saved-log");
    SaveLogFileAs(folder / "copy.txt");
    EXPECT_EQ(ReadFileBytes(folder / "copy.txt"), ReadFileBytes(GetLogFilePath()));
    try {
        // The target folder does not exist, so the copy has to fail and report a system error
        // code.
        SaveLogFileAs(folder / "missing" / "copy.txt");
        FAIL() << "no exception";
    } catch (const CZqkException& error) {
        EXPECT_EQ(error.GetMessage(), "Error saving the log file");
        EXPECT_NE(error.GetErrorCode(), 0);
    }
}

TEST_F(LogTest, ConcurrentWritersKeepEveryLineWhole)
{
    constexpr int kProcesses = 2;
    constexpr int kThreads = 3;
    constexpr int kLines = 300;
    const std::string padding(200, 'x'); // long lines make torn writes visible
    auto writeLines = [&](int process) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kLines; ++i)
                    WriteLog(LogLevel::Info, "p%d t%d n%d %s", process, t, i, padding.c_str());
            });
        for (auto& thread : threads)
            thread.join();
    };
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            writeLines(p);
            // Ends the child at once. Returning would let it run the rest of this test, and the
            // tests after it, a second time.
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        // A child killed by a signal has no exit status, so that is checked first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::map<std::string, int> seen;
    for (const std::string& line : FileLines()) {
        std::string message;
        LogLevel level;
        ASSERT_TRUE(ParseLogLine(line, nullptr, &level, &message)) << line;
        ASSERT_TRUE(message.ends_with(" " + padding)) << line;
        // Cuts off the padding and the space before it, which leaves a key such as "p1 t2 n299"
        // that each write has to itself.
        ++seen[message.substr(0, message.size() - padding.size() - 1)];
    }
    // 2 * 3 * 300 = 1,800 different keys mean that no line was lost; the counts below rule out a
    // line written twice.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kProcesses * kThreads * kLines));
    for (const auto& [key, count] : seen)
        EXPECT_EQ(count, 1) << key;
}

} // namespace
