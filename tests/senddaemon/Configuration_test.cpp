/*
 * Tests the settings file of an account: reading and writing values through CConfiguration,
 * telling observers of writes, and the typed readers that turn stored text into numbers and
 * switches. Several objects may stand on one file; they share its values but not their observers.
 * Writes made within the process show at the next read, while changes made straight to the file
 * show after a recheck interval. The tests therefore use both ways of writing, and look at the raw
 * bytes where the stored form matters.
 */
#include "senddaemon/Configuration.h"
#include "senddaemon/ConfigurationKeys.h"

#include "support/TestSupport.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/IniSnapshot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace SendDaemon;
namespace fs = std::filesystem;

namespace {

// Keeps a copy of every change it is told of.
class ChangeRecorder : public CObserver {
public:
    // What Update returns; set to false, it plays an observer that fails.
    bool result = true;
    // Copies, since the change that is pointed to is gone once SetValue has returned.
    std::vector<ConfigurationChange> changes;

    // The subject passed in is not used: the change itself comes from ChangeBeingNotified, which
    // is null outside a notification. Update then fails and records nothing.
    bool Update(CSubject*) override
    {
        const ConfigurationChange* change = CConfiguration::ChangeBeingNotified();
        if (change == nullptr)
            return false;
        changes.push_back(*change);
        return result;
    }
};

// Neither the folder "123" nor the file exists yet, so a test that needs the file beforehand must
// create the folder first.
fs::path AccountFile()
{
    return testsupport::MakeScratchFolder("account") / "123" / "account.cfg";
}

TEST(Configuration, MissingFileReadsAsEmpty)
{
    CConfiguration configuration(AccountFile());
    // Filled beforehand, so that the test passes only if GetValue really empties it.
    std::string value = "left over";
    EXPECT_TRUE(configuration.GetValue("HostName", value));
    EXPECT_EQ(value, "");
}

TEST(Configuration, InvalidKeysAreRefusedAndNothingIsWritten)
{
    fs::path file = AccountFile();
    CConfiguration configuration(file);
    // A leading digit, a hyphen, an empty key and a blank: one example of each refused shape.
    for (std::string key : {"1Port", "Host-Name", "", "Host Name"}) {
        std::string value;
        // Cleared before each call, or the message of the call before would satisfy the check.
        ClearLastErrorMessage();
        EXPECT_FALSE(configuration.GetValue(key, value)) << key;
        EXPECT_NE(GetLastErrorMessage().find("Invalid arguments"), std::string::npos) << key;
        ClearLastErrorMessage();
        EXPECT_FALSE(configuration.SetValue(key, "x")) << key;
        EXPECT_NE(GetLastErrorMessage().find("Invalid arguments"), std::string::npos) << key;
    }
    // Even the file is not created, so the key is checked before anything is opened for writing.
    EXPECT_FALSE(fs::exists(file));
}

TEST(Configuration, ValuesComeBackUnchangedAndTheFolderIsCreated)
{
    CConfiguration configuration(AccountFile());
    // Each text would suffer in a plain line of an INI file: line ends would split it, "\n" within
    // a path could be taken for an escape, and outer blanks or quotes could be stripped.
    const std::string texts[] = {"two\nlines\r\nhere", "C:\\path\\n\\", " padded ", "\"quoted\"",
                                 "naïve ü"};
    for (const std::string& text : texts) {
        ASSERT_TRUE(configuration.SetValue("TargetFolder", text));
        std::string value;
        ASSERT_TRUE(configuration.GetValue("TargetFolder", value));
        EXPECT_EQ(value, text);
    }
    // A second object on the same file sees the write at once.
    CConfiguration other(configuration);
    EXPECT_EQ(ReadText(other, "TargetFolder"), "naïve ü");
}

TEST(Configuration, ReadsComeFromMemoryYetEveryChangeArrivesWithinItsBound)
{
    fs::path file = AccountFile();
    CConfiguration editor(file);
    CConfiguration dispatcher(file);
    ASSERT_TRUE(editor.SetValue("MaxConnections", "2"));
    // This first read makes the dispatcher hold the file's content; without it the next write
    // would not test a reader with old values in memory.
    EXPECT_EQ(ReadCount(dispatcher, Keys::MaxConnections, kDefaultMaxConnections), 2);
    // A write of this process reaches a reader that already holds the file at its next read.
    ASSERT_TRUE(editor.SetValue("MaxConnections", "5"));
    EXPECT_EQ(ReadCount(dispatcher, Keys::MaxConnections, kDefaultMaxConnections), 5);
    // A change made by hand (or another process) is seen once the recheck interval has passed.
    testsupport::WriteFileBytes(file, "[Configuration]\nMaxConnections=7\n");
    // The 200 ms on top keep the read clear of the very edge of the interval.
    std::this_thread::sleep_for(CIniSnapshot::kRecheckInterval + std::chrono::milliseconds(200));
    EXPECT_EQ(ReadCount(dispatcher, Keys::MaxConnections, kDefaultMaxConnections), 7);
}

TEST(Configuration, EveryWriteNotifiesWithTheChange)
{
    CConfiguration configuration(AccountFile());
    ChangeRecorder recorder;
    configuration.Attach(&recorder);
    ASSERT_TRUE(configuration.SetValue("HostName", "smtp.example.org"));
    ASSERT_TRUE(configuration.SetValue("HostName", "smtp.example.org"));
    // Writing the same value again still notifies: the second change has equal old and new values.
    ASSERT_EQ(recorder.changes.size(), 2u);
    const ConfigurationChange& first = recorder.changes[0];
    EXPECT_EQ(first.subject, &configuration);
    EXPECT_EQ(first.kind, 0);
    EXPECT_EQ(first.key, "HostName");
    EXPECT_EQ(first.oldValue, "");
    EXPECT_EQ(first.newValue, "smtp.example.org");
    EXPECT_EQ(recorder.changes[1].oldValue, "smtp.example.org");
    EXPECT_EQ(recorder.changes[1].newValue, "smtp.example.org");
    EXPECT_EQ(CConfiguration::ChangeBeingNotified(), nullptr);

    // A failing observer makes the write report failure, but the value stays written.
    recorder.result = false;
    // The recorder notes the change before it returns false, so this write is the third in its
    // list.
    EXPECT_FALSE(configuration.SetValue("HostName", "other.example.org"));
    EXPECT_EQ(ReadText(configuration, "HostName"), "other.example.org");

    // A copy is on the same file without the observers.
    CConfiguration copy(configuration);
    ASSERT_TRUE(copy.SetValue("Port", "587"));
    // Still the two equal writes and the failed one; the copy's write of Port added nothing.
    EXPECT_EQ(recorder.changes.size(), 3u);
    // The recorder is declared after the configuration and so is destroyed before it; detaching
    // keeps the configuration from holding a pointer to a dead object.
    configuration.Detach(&recorder);
}

TEST(Configuration, PasswordsAreSealedOnDiskAndOlderClearValuesStillRead)
{
    fs::path file = AccountFile();
    CConfiguration configuration(file);
    ASSERT_TRUE(configuration.SetValue("Password", "s3cret pass"));
    ASSERT_TRUE(configuration.SetValue("PopPassword", "pop-secret"));
    // Reads the raw file, as GetValue would hand back the opened text and prove nothing about the
    // disk.
    std::string bytes = testsupport::ReadFileBytes(file);
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
    EXPECT_EQ(bytes.find("pop-secret"), std::string::npos);
    EXPECT_EQ(ReadText(configuration, "Password"), "s3cret pass");
    EXPECT_EQ(ReadText(configuration, "PopPassword"), "pop-secret");
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // Readable and writable by the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Written in the clear by an earlier version; a sealed value of another key reads as missing.
    fs::path older = AccountFile();
    fs::create_directories(older.parent_path());
    testsupport::WriteFileBytes(older, "[Configuration]\nPassword=plain old\n"
                                       "PopPassword=enc:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n");
    CConfiguration olderConfiguration(older);
    EXPECT_EQ(ReadText(olderConfiguration, "Password"), "plain old");
    // A value marked as sealed that cannot be opened reads as empty; the sealed text itself is
    // never handed out as the password.
    EXPECT_EQ(ReadText(olderConfiguration, "PopPassword"), "");
}

TEST(Configuration, WindowsMadeFileReads)
{
    fs::path file = AccountFile();
    fs::create_directories(file.parent_path());
    // CR LF line ends, other letter case in section and keys, a legacy code page value.
    testsupport::WriteFileBytes(file, "[configuration]\r\nsendmethod=SmtpMessageSender2\r\n"
                                      "HOSTNAME=mail.example.com\r\nLogin=J\xfcrgen\r\n"
                                      "maxconnections=3\r\n");
    CConfiguration configuration(file);
    EXPECT_EQ(ReadText(configuration, "SendMethod"), "SmtpMessageSender2");
    EXPECT_EQ(ReadText(configuration, "HostName"), "mail.example.com");
    // The single byte FC is not valid UTF-8, so it is read as the code page's ü and comes back as
    // the two bytes C3 BC.
    EXPECT_EQ(ReadText(configuration, "Login"), "J\xc3\xbcrgen");
    EXPECT_EQ(ReadCount(configuration, Keys::MaxConnections, kDefaultMaxConnections), 3);
}

TEST(ConfigurationKeys, ReadersApplyTheirDefaultsAndComparisons)
{
    CConfiguration configuration(AccountFile());
    struct Case {
        std::string stored;
        int count;       // ReadCount with fallback 1
        bool sender;     // ReadSwitch
        bool exact;      // ReadExactSwitch
        bool present;    // ReadPresence
    };
    // ReadCount takes leading digits, so "12 connections" gives 12, but falls back to 1 for zero,
    // negative or non-numeric text. ReadSwitch ignores case, ReadExactSwitch accepts "True" alone,
    // and ReadPresence asks merely whether there is text, so even "False" counts as present.
    const Case cases[] = {
        {"", 1, false, false, false},      {"0", 1, false, false, true},
        {"-4", 1, false, false, true},     {"abc", 1, false, false, true},
        {"7", 7, false, false, true},      {"12 connections", 12, false, false, true},
        {"True", 1, true, true, true},     {"true", 1, true, false, true},
        {"TRUE", 1, true, false, true},    {"False", 1, false, false, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(configuration.SetValue("Probe", c.stored));
        EXPECT_EQ(ReadCount(configuration, "Probe", 1), c.count) << c.stored;
        EXPECT_EQ(ReadSwitch(configuration, "Probe"), c.sender) << c.stored;
        EXPECT_EQ(ReadExactSwitch(configuration, "Probe"), c.exact) << c.stored;
        EXPECT_EQ(ReadPresence(configuration, "Probe"), c.present) << c.stored;
    }
    // The key was never written, so the default comes back.
    EXPECT_EQ(ReadCount(configuration, Keys::MaxMessagesPerConnection,
                        kDefaultMaxMessagesPerConnection),
              999);
    // An empty setting selects the sender named for doing nothing; another name is passed on as it
    // is.
    EXPECT_EQ(SendMethodOrDefault(""), "NullMessageSender");
    EXPECT_EQ(SendMethodOrDefault("DirectMessageSender"), "DirectMessageSender");
}

} // namespace
