/*
 * Runs the settings code against a real configuration file, a scratch folder for other ini files
 * and the registry store. A typical test puts exact bytes on disk and reads them through the
 * getters, or calls a setter and compares the whole file byte for byte, so formatting counts as
 * much as values. The tests share one configuration path, so each relies on the fixture having
 * removed the file first. The last three tests bring in a second process, a reading thread and
 * killed writers, to check that a replacement of the file is seen whole or not at all.
 */
#include "utility/settings/Settings.h"

#include "utility/files/ReplaceFile.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/IniFile.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/WindowsRegistry.h"

#include "support/KilledChild.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::DataFolder;
using testsupport::FixturePath;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

class SettingsTest : public testing::Test {
protected:
    // Removing a file that does not exist is no error, so the first test passes here too. Registry
    // values and the support address are not reset, so a test that changes them has to allow for
    // that.
    void SetUp() override { std::filesystem::remove(GetConfigFilePath()); }
};

// Changes only the first occurrence. If the searched text is absent, the test fails naming it and
// the text comes back unchanged, which points at the fixture rather than at the writer.
std::string ReplaceOnce(std::string text, const std::string& from, const std::string& to)
{
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST_F(SettingsTest, ReadsTheWindowsWrittenFile)
{
    WriteFileBytes(GetConfigFilePath(), ReadFileBytes(FixturePath("utility/Zoba-windows.cfg")));

    EXPECT_EQ(GetSettingInt(Settings::Service::LogErrorsOnly), 0); // key spelled in lower case
    EXPECT_EQ(GetSettingInt(Settings::Execution::DebugMode), 2);   // section and key differ in case
    EXPECT_EQ(GetSettingInt(Settings::Service::MaxLogSize), 2048); // blanks around "="
    EXPECT_EQ(GetSettingString(Settings::Service::SubstituteName), "Dear friend");
    EXPECT_EQ(GetSettingString(Settings::Service::PmDateFormat), "%d.%m.%Y");
    // The expected text mixes a bare line feed, a CR LF pair and single backslashes: line ends
    // inside a value come back exactly, not normalised to one kind.
    EXPECT_EQ(GetSettingString(Settings::Service::Mailer),
              "Line one\nLine two\r\nC:\\Mail\\OuttEnd");
    EXPECT_EQ(GetSettingString(Settings::ParseField::Sample), "  padded  ");
    // Both reads pass -2 as the default, so 120 can only come from the file and -2 only from a
    // missing key.
    EXPECT_EQ(ReadIniInt("Layout", "ColumnWidth0", -2), 120);
    EXPECT_EQ(ReadIniInt("Layout", "ColumnWidth7", -2), -2);
    EXPECT_EQ(GetSettingInt(Settings::Layout::Left), -32000);
    EXPECT_EQ(GetSettingInt(Settings::Service::Period), 5) << "absent keys give the default";
    EXPECT_EQ(GetSettingString(Settings::Service::Schedule), "") << "present and empty";
    EXPECT_EQ(ReadIniString("Execution", "UnknownKey", ""), "kept as it is");
}

TEST_F(SettingsTest, WritingOneKeyChangesExactlyThatLine)
{
    const std::string original = ReadFileBytes(FixturePath("utility/Zoba-windows.cfg"));
    WriteFileBytes(GetConfigFilePath(), original);

    SetSettingInt(1, Settings::Execution::DebugMode);
    // Comparing all bytes shows that the key keeps the file's spelling, although the descriptor's
    // differs in case, and that the line keeps its CR LF.
    EXPECT_EQ(ReadFileBytes(GetConfigFilePath()),
              ReplaceOnce(original, "DEBUGMODE=2\r\n", "DEBUGMODE=1\r\n"));

    SetSettingString("two\nlines", Settings::Service::SubstituteName);
    // The expected text carries both replacements because the second write works on the result of
    // the first. The line feed is stored as a backslash and an "n", so the value stays on one
    // line.
    EXPECT_EQ(ReadFileBytes(GetConfigFilePath()),
              ReplaceOnce(ReplaceOnce(original, "DEBUGMODE=2\r\n", "DEBUGMODE=1\r\n"),
                          "SubstituteName=Dear friend\r\n", "SubstituteName=two\\nlines\r\n"));
}

TEST_F(SettingsTest, NewKeysJoinTheirSectionAndNewSectionsTheEnd)
{
    WriteFileBytes(GetConfigFilePath(), "[Layout]\r\nLeft=1\r\n\r\n[General]\r\nSaveLayout=0\r\n");
    // Writers take the value first, then section and key; readers take section, key and default.
    // "layout" must match [Layout] regardless of case, and the key goes after Left=1, before the
    // blank line that ends the section.
    WriteIniInt(300, "layout", "ColumnWidth0");
    WriteIniString("x", "Alerts", "Note");
    EXPECT_EQ(ReadFileBytes(GetConfigFilePath()),
              "[Layout]\r\nLeft=1\r\nColumnWidth0=300\r\n\r\n[General]\r\nSaveLayout=0\r\n"
              "[Alerts]\r\nNote=x\r\n");
}

TEST_F(SettingsTest, TextsRoundTripOnOneLine)
{
    // Unescaped, the "\n" and "\t" inside this path would read back as a line feed and a tab. The
    // blanks at the end are what the surrounding quotes in the file protect.
    const std::string awkward = "C:\\new\\table\r\nsecond line\n  trailing blanks  ";
    SetSettingString(awkward, Settings::Service::Mailer);
    EXPECT_EQ(GetSettingString(Settings::Service::Mailer), awkward);
    std::string file = ReadFileBytes(GetConfigFilePath());
    EXPECT_EQ(file,
              "[Service]\nMailer=\"C:\\\\new\\\\table\\r\\nsecond line\\n  trailing blanks  \"\n");

    // Quotes that belong to the value must not be mistaken for the ones the writer puts around a
    // text and the reader takes off.
    SetSettingString("\"quoted\"", Settings::Service::Mailer);
    EXPECT_EQ(GetSettingString(Settings::Service::Mailer), "\"quoted\"");
}

TEST_F(SettingsTest, DefaultsOfAbsentAndEmptyValues)
{
    // The default text is unescaped like a stored one, so its backslash and "n" become a line
    // feed. The number getter ignores that text and uses the separate default 7.
    const SettingDescriptor escapedDefault{"General", "Missing", "a\\nb", 7, false};
    EXPECT_EQ(GetSettingString(escapedDefault), "a\nb");
    EXPECT_EQ(GetSettingInt(escapedDefault), 7);

    auto account = testsupport::MakeScratchFolder("account") / "account.cfg";
    WriteFileBytes(account, "[Configuration]\nUser=\nServer=mail\\\\x\n");
    // In files other than the main one an empty value counts as absent, so "User=" gives the
    // fallback. The last check of this test holds the main file to the opposite rule.
    EXPECT_EQ(ReadIniStringFromFile(account, "Configuration", "User", "fallback"), "fallback");
    EXPECT_EQ(ReadIniStringFromFile(account, "Configuration", "Server", ""), "mail\\x");
    EXPECT_EQ(ReadIniStringFromFile(account, "Configuration", "Port", "25"), "25");

    WriteIniString("", "General", "Empty");
    EXPECT_EQ(ReadIniString("General", "Empty", "fallback"), "") << "Zoba.cfg keeps empty values";
}

TEST_F(SettingsTest, ANumberIsReadAsWrittenOrNotAtAll)
{
    struct Case {
        const char* stored;
        int expected;
    };
    // Leading blanks and one sign are accepted, then digits to the end, within the range of int.
    // No row stores -1, so an expected -1 always means the default: 2147483647 is read, while
    // 2147483648 is one too large and gives -1. The lowest int is written as a subtraction because
    // its digits alone do not fit an int.
    const Case cases[] = {
        {"12", 12},
        {"  -32000", -32000},
        {"+5", 5},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"", -1},
        {"0x1F", -1},
        {"42 apples", -1},
        {"1e3", -1},
        {"abc", -1},
        {"-", -1},
        {"2147483648", -1},
        {"-2147483649", -1},
        {"99999999999", -1},
    };
    for (const Case& test : cases) {
        // The bytes go in directly, so the reader meets the stored text without any escaping or
        // quoting by the writer.
        WriteFileBytes(GetConfigFilePath(), std::string("[N]\nv=") + test.stored + "\n");
        EXPECT_EQ(ReadIniInt("N", "v", -1), test.expected) << "\"" << test.stored << "\"";
    }
}

TEST_F(SettingsTest, ASettingTakesOnlyItsOwnNumbers)
{
    // Both ends of the range {1, 10} are allowed; 0 and 11 fall back to the default 7.
    constexpr SettingDescriptor counted{"N", "Count", "", 7, false, {1, 10}};
    const struct {
        const char* stored;
        int expected;
        const char* shown;
    } cases[] = {
        {"1", 1, "1"},     {"10", 10, "10"},     {"+3", 3, "3"},     {"0", 7, "0"},
        {"11", 7, "11"},   {"12abc", 7, "12abc"}, {"", 7, "7"},
    };
    for (const auto& test : cases) {
        WriteIniString(test.stored, "N", "Count");
        EXPECT_EQ(GetSettingInt(counted), test.expected) << '"' << test.stored << '"';
        EXPECT_EQ(GetRecentSettingInt(counted), test.expected) << '"' << test.stored << '"';
        // The text getter shows what is stored even where the number getter rejects it: "11" reads
        // as 7 but is shown as "11". A valid "+3" is shown as "3", and an empty value as the
        // default.
        EXPECT_EQ(GetSettingNumberText(counted), test.shown) << '"' << test.stored << '"';
    }
}

TEST_F(SettingsTest, AHandEditIsSeenAtTheNextRead)
{
    WriteFileBytes(GetConfigFilePath(), "[Service]\nPeriod=5\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(150)); // let the copy be trusted
    EXPECT_EQ(GetSettingInt(Settings::Service::Period), 5);
    // Reading twice lets a copy held in memory be in use when the file changes. A check of size
    // and inode alone would go on answering 5.
    EXPECT_EQ(GetSettingInt(Settings::Service::Period), 5);
    WriteFileBytes(GetConfigFilePath(), "[Service]\nPeriod=9\n"); // same size, same inode
    EXPECT_EQ(GetSettingInt(Settings::Service::Period), 9);
}

TEST_F(SettingsTest, OtherFilesReportFailedWrites)
{
    auto folder = testsupport::MakeScratchFolder("accounts");
    // Clears any earlier message, so the text found below must come from this failed write.
    ClearLastErrorMessage();
    EXPECT_FALSE(
        WriteIniStringToFile(folder / "missing" / "account.cfg", "Configuration", "A", "1"));
    EXPECT_NE(GetLastErrorMessage().find("No such file or directory"), std::string::npos)
        << GetLastErrorMessage();

    // An "=" in a key or a "]" in a section name would be taken for the file's own punctuation
    // when read back. Such names are refused before the file is created.
    EXPECT_FALSE(WriteIniStringToFile(folder / "account.cfg", "Configuration", "a=b", "1"));
    EXPECT_FALSE(WriteIniStringToFile(folder / "account.cfg", "Config]", "a", "1"));
    EXPECT_FALSE(std::filesystem::exists(folder / "account.cfg"));

    EXPECT_TRUE(WriteIniStringToFile(folder / "account.cfg", "Configuration", "UseSsl", "True"));
    EXPECT_EQ(ReadIniStringFromFile(folder / "account.cfg", "configuration", "usessl", ""), "True");
}

TEST_F(SettingsTest, RegistrySettingsKeepTheirTypes)
{
    // The final true sends the setting to the registry instead of the configuration file.
    const SettingDescriptor number{"Window", "Count", "", 3, true};
    const SettingDescriptor text{"Window", "Title", "untitled", 0, true};
    EXPECT_EQ(GetSettingInt(number), 3);
    EXPECT_EQ(GetSettingString(text), "untitled");

    SetSettingInt(-4, number);
    SetSettingString("a\\b", text);
    EXPECT_EQ(GetSettingInt(number), -4);
    EXPECT_EQ(GetSettingString(text), "a\\b");
    EXPECT_FALSE(std::filesystem::exists(GetConfigFilePath())) << "nothing goes to Zoba.cfg";

    // A value of the other type reads as 0 or empty, not as the default.
    WindowsRegistry(RegistryRoot::CurrentUser)
        .SetStringValue(GetSettingsRegistryPath("Window"), "Count", "12");
    // The text "12" is neither converted to a number nor replaced by the default 3.
    EXPECT_EQ(GetSettingInt(number), 0);
    WindowsRegistry(RegistryRoot::CurrentUser)
        .SetDwordValue(GetSettingsRegistryPath("Window"), "Title", 12);
    EXPECT_EQ(GetSettingString(text), "");
}

TEST_F(SettingsTest, SupportAddressComesFromTheSettings)
{
    const std::string placeholder = GetSupportAddress();
    LoadSupportAddressSetting();
    EXPECT_EQ(GetSupportAddress(), placeholder) << "the default is the placeholder";
    SetSettingString("https://help.example.org", Settings::General::SupportAddress);
    // Storing the address is not enough: it has to be loaded again before the error text uses it.
    LoadSupportAddressSetting();
    EXPECT_NE(InternalErrorText().find("https://help.example.org"), std::string::npos);
    // The address lives in the process, not in the file the fixture removes, so it is put back for
    // later tests.
    SetSupportAddress(placeholder);
}

TEST_F(SettingsTest, TwoProcessesWritingDifferentKeysLoseNothing)
{
    constexpr int kWrites = 500;
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        children[child] = fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            // The prefixes keep the two sets of keys apart, so all 1000 must survive. A process
            // that replaced the file from a stale copy would drop keys the other had just added.
            std::string prefix = child == 0 ? "First" : "Second";
            for (int i = 0; i < kWrites; ++i)
                WriteIniInt(i, "Race", prefix + std::to_string(i));
            // Leaves without returning to the test runner; otherwise the child would carry on with
            // the parent's tests.
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int missing = 0;
    for (int i = 0; i < kWrites; ++i)
        for (const char* prefix : {"First", "Second"})
            missing += ReadIniInt("Race", prefix + std::to_string(i), -1) != i;
    EXPECT_EQ(missing, 0);
}

TEST_F(SettingsTest, AReaderNeverSeesHalfAFile)
{
    // Written before the reader starts and never changed, so every read must find it. A file
    // emptied and refilled in place would have moments without it.
    WriteIniString("present", "Fixed", "Sentinel");
    std::atomic<bool> done{false};
    std::atomic<int> misses{0};
    std::thread reader([&] {
        while (!done)
            misses += ReadIniFileValue(GetConfigFilePath(), "Fixed", "Sentinel") != "present";
    });
    for (int i = 0; i < 200; ++i)
        WriteIniString(std::string(static_cast<std::size_t>(i % 50), 'x'), "Growing",
                       "Key" + std::to_string(i));
    done = true;
    // The count is final only once the reader has stopped.
    reader.join();
    EXPECT_EQ(misses, 0);
}

// A write killed between its temporary copy and the rename left that copy beside the file, and
// nothing removed it; the next writer does, and leaves files of other names alone.
TEST_F(SettingsTest, TheNextWriteRemovesCopiesThatKilledWritersLeft)
{
    auto config = GetConfigFilePath();
    std::string name = config.filename().string();
    // Lists what shares the configuration file's name plus a dot, except the user's backup, which
    // must outlive every cleanup.
    auto others = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(config.parent_path())) {
            std::string file = entry.path().filename().string();
            if (file.starts_with(name + ".") && file != name + ".backup")
                found.push_back(file);
        }
        return found;
    };
    WriteFileBytes(config.parent_path() / (name + ".backup"), "a copy the user made");
    // A fixed seed makes the kill points the same on every run.
    std::mt19937 random(5);
    for (int round = 0; round < 3; ++round) {
        // The writer kills itself at its n-th replacement, between the copy and the rename.
        const int killAt = 1 + static_cast<int>(random() % 20);
        std::string outcome = testsupport::RunAndKill(
            [killAt] {
                int replaced = 0;
                // With killAt at 3, two replacements complete and the third dies with its copy
                // written but not renamed. SIGKILL cannot be caught, so no handler or destructor
                // tidies up.
                SetBeforeReplaceRenameHook([&replaced, killAt] {
                    if (++replaced == killAt)
                        raise(SIGKILL);
                });
                // Only the kill ends this loop. Cycling through 20 keys keeps the file small
                // however many writes it takes.
                for (int i = 0;; ++i)
                    WriteIniInt(i, "Killed", "Key" + std::to_string(i % 20));
            },
            std::chrono::seconds(60));
        ASSERT_EQ(outcome, "");
    }
    // Each writer removed the copy the one before it left.
    ASSERT_EQ(others().size(), 1u) << "the last kill fell between a copy and its rename";

    // This write comes from a process that was not killed, so it must remove the last copy and
    // leave none of its own.
    WriteIniInt(1, "After", "Write");
    EXPECT_EQ(others(), std::vector<std::string>());
    EXPECT_EQ(ReadIniInt("After", "Write", 0), 1);
    EXPECT_EQ(ReadFileBytes(config.parent_path() / (name + ".backup")), "a copy the user made");
}

} // namespace
