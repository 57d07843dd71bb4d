// Dial-up through a stub helper script that notes each call and answers as the test chose for
// each option (output, words on standard error, exit code, or no end at all): when the settings
// dial and hang up, what each failure gives, the cycle's stages, and the phone book the helper
// keeps.
#include "engine/DialUpConnection.h"

#include "engine/EngineRegistry.h"
#include "engine/RasPhonebook.h"

#include "support/RecordingScript.h"
#include "support/TestSupport.h"
#include "utility/log/LogFile.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Calls = std::vector<std::string>;

// Notes each call; then, for the first argument, never ends when the file "hang<argument>"
// exists, writes the file "out<argument>" to standard output and "err<argument>" to standard
// error, and exits with the number in "exit<argument>" (0 when there is none).
const char* const stubHelper = R"(if [ -f "$here/hang$1" ]; then exec sleep 600; fi
if [ -f "$here/out$1" ]; then cat "$here/out$1"; fi
if [ -f "$here/err$1" ]; then cat "$here/err$1" >&2; fi
code=0
if [ -f "$here/exit$1" ]; then code=$(cat "$here/exit$1"); fi
exit "$code"
)";

class DialUp : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::WriteRecordingScript(helper_, "", stubHelper);
        SetSettingString(helper_.string(), Settings::Connection::DialUpHelper);
        SetSettingString("My ISP \"home\"; $(rm -rf x)", Settings::Connection::Default);
        SetSettingInt(1, Settings::Connection::HangUp);
    }
    void TearDown() override
    {
        SetSettingString("", Settings::Connection::DialUpHelper);
        SetSettingString("", Settings::Connection::Default);
        SetSettingInt(0, Settings::Connection::Dial);
        SetSettingInt(0, Settings::Connection::HangUp);
    }

    void ExitWith(const std::string& option, int code)
    {
        testsupport::WriteFileBytes(folder_ / ("exit" + option), std::to_string(code));
    }
    // What the helper writes for the option: "out" or "err".
    void Writes(const std::string& stream, const std::string& option, const std::string& text)
    {
        testsupport::WriteFileBytes(folder_ / (stream + option), text);
    }

    Calls TakeCalls() { return testsupport::TakeRecordedCalls(folder_); }

    const std::string entry_ = "[My ISP \"home\"; $(rm -rf x)]"; // one argument, as it stands
    fs::path folder_ = testsupport::MakeScratchFolder("dialup");
    fs::path helper_ = folder_ / "dial-helper";
    DialUpConnection connection_;
};

TEST_F(DialUp, NothingRunsWhenNeverDiallingOrWithoutAHelper)
{
    SetSettingInt(0, Settings::Connection::Dial);
    EXPECT_TRUE(connection_.DialUpIfNeeded());

    SetSettingInt(2, Settings::Connection::Dial);
    SetSettingString("  ", Settings::Connection::DialUpHelper);
    EXPECT_TRUE(connection_.DialUpIfNeeded());
    EXPECT_FALSE(IsRasAvailable());
    EXPECT_TRUE(connection_.HangUpDialUp());

    EXPECT_EQ(TakeCalls(), Calls{});
    EXPECT_EQ(connection_.GetDialledEntry(), "");
}

TEST_F(DialUp, WhenNotConnectedDialsTheDefaultEntryAndHangsItUp)
{
    SetSettingInt(1, Settings::Connection::Dial);
    ExitWith("-connected", 0);
    EXPECT_TRUE(connection_.DialUpIfNeeded());
    EXPECT_TRUE(connection_.HangUpDialUp());
    EXPECT_EQ(TakeCalls(), Calls{"[-connected]"})
        << "connected: nothing dialled, nothing to hang up";

    ExitWith("-connected", 1);
    EXPECT_TRUE(connection_.DialUpIfNeeded());
    EXPECT_EQ(TakeCalls(), (Calls{"[-connected]", "[-dial]" + entry_}));
    EXPECT_EQ(connection_.GetDialledEntry(), "My ISP \"home\"; $(rm -rf x)");

    EXPECT_TRUE(connection_.HangUpDialUp());
    EXPECT_EQ(TakeCalls(), Calls{"[-hangup]" + entry_});
    SetSettingInt(0, Settings::Connection::HangUp);
    EXPECT_TRUE(connection_.HangUpDialUp());
    EXPECT_EQ(TakeCalls(), Calls{}) << "hang-up is off";
}

TEST_F(DialUp, AlwaysDialDialsEveryCycleEvenWhenConnected)
{
    SetSettingInt(2, Settings::Connection::Dial);
    EXPECT_TRUE(connection_.DialUpIfNeeded());
    EXPECT_TRUE(connection_.DialUpIfNeeded());
    EXPECT_EQ(TakeCalls(), (Calls{"[-dial]" + entry_, "[-dial]" + entry_}));
}

TEST_F(DialUp, EachExitCodeOfTheHelper)
{
    SetSettingInt(2, Settings::Connection::Dial);
    struct Case {
        int code;
        bool dialled;
        const char* error;
    };
    const Case cases[] = {
        {0, true, ""},
        {1, false, "Dial-up failed: Unknown RAS error (code 1)"},
        {2, false, "Dial-up failed: Unknown RAS error (code 2)"},
        {678, false, "Dial-up failed: Unknown RAS error (code 166)"}, // exit codes are 8 bits
        {255, false, "Dial-up failed: Unknown RAS error (code 255)"},
    };
    for (const Case& test : cases) {
        DialUpConnection connection;
        ExitWith("-dial", test.code);
        EXPECT_EQ(connection.DialUpIfNeeded(), test.dialled) << test.code;
        EXPECT_EQ(GetLastErrorMessage(), test.error);
        EXPECT_EQ(connection.GetDialledEntry().empty(), !test.dialled) << test.code;
    }

    // The helper's own words are the reason, with its code.
    DialUpConnection connection;
    ExitWith("-dial", 3);
    Writes("err", "-dial", "Error: no carrier\n\tline busy\n");
    EXPECT_FALSE(connection.DialUpIfNeeded());
    EXPECT_EQ(GetLastErrorMessage(), "Dial-up failed: Error: no carrier  line busy (code 3)");

    ExitWith("-dial", 0);
    ExitWith("-hangup", 5);
    ASSERT_TRUE(connection_.DialUpIfNeeded());
    EXPECT_FALSE(connection_.HangUpDialUp());
    EXPECT_EQ(GetLastErrorMessage(), "Unknown RAS error (code 5)");
    EXPECT_NE(connection_.GetDialledEntry(), "") << "the entry stays for the next hang-up";
}

TEST_F(DialUp, AHelperThatCannotRunIsReportedAsSuch)
{
    EXPECT_TRUE(IsRasAvailable());
    SetSettingString("true", Settings::Connection::DialUpHelper);
    EXPECT_TRUE(IsRasAvailable()) << "found through PATH";

    for (const fs::path& helper : {folder_ / "missing", folder_}) {
        SetSettingString(helper.string(), Settings::Connection::DialUpHelper);
        EXPECT_FALSE(IsRasAvailable()) << helper;
        SetSettingInt(1, Settings::Connection::Dial);
        EXPECT_FALSE(connection_.DialUpIfNeeded());
        EXPECT_EQ(GetLastErrorMessage().rfind(
                      "Dial-up failed: Cannot start \"" + helper.string() + "\": ", 0),
                  0u)
            << GetLastErrorMessage();
    }
}

TEST_F(DialUp, TheCycleDialsFirstAndHangsUpLastLoggingFailures)
{
    SetSettingInt(2, Settings::Connection::Dial);
    EngineRegistry registry; // the cycle without lists reaches no store
    MailCycleWork work;
    AddDialUpStages(work, connection_);
    MailCycle cycle(registry, work);
    cycle.FinishEngineCycle(cycle.RunEngineCycle(false));
    EXPECT_EQ(TakeCalls(), (Calls{"[-dial]" + entry_, "[-hangup]" + entry_}));

    TrimLogFile(0);
    ExitWith("-dial", 3);
    ExitWith("-hangup", 4);
    cycle.FinishEngineCycle(cycle.RunEngineCycle(false));
    std::string log = testsupport::ReadFileBytes(GetLogFilePath());
    EXPECT_NE(log.find("[ERROR]       Dial-up failed: Unknown RAS error (code 3)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[ERROR]       Hang-up failed: Unknown RAS error (code 4)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Processing finished"), std::string::npos) << "the cycle ran anyway";
}

TEST_F(DialUp, ThePhoneBookIsTheHelpers)
{
    Writes("out", "-list", "Office ISP\r\n\nHome: \"mobile\"\n  spaced  \nlast without end");
    std::vector<std::string> entries{"kept"};
    ListRasEntries(entries);
    EXPECT_EQ(entries, (std::vector<std::string>{"kept", "Office ISP", "Home: \"mobile\"",
                                                 "  spaced  ", "last without end"}));
    CreateRasPhonebookEntry();
    EditRasPhonebookEntry("My ISP \"home\"; $(rm -rf x)");
    DeleteRasPhonebookEntry("My ISP \"home\"; $(rm -rf x)");
    EXPECT_EQ(TakeCalls(), (Calls{"[-list]", "[-new]", "[-edit]" + entry_, "[-delete]" + entry_}));
}

// Each operation's error text, with the helper's code and reason: its own words, the unknown
// code, a helper that never ends (stopped at its bound), and none set.
TEST_F(DialUp, APhoneBookHelperThatFailsGivesTheReason)
{
    const std::string helper = "\"" + helper_.string() + "\"";
    struct Operation {
        const char* option;
        std::function<void(const RasHelperLimits&)> run;
        std::string text;
    };
    std::vector<std::string> entries;
    const Operation operations[] = {
        {"-list", [&](const RasHelperLimits& limits) { ListRasEntries(entries, limits); },
         "Failed to enumerate the RAS connections : "},
        {"-new", [](const RasHelperLimits& limits) { CreateRasPhonebookEntry(limits); },
         "Failed to create a RAS connection : "},
        {"-edit", [](const RasHelperLimits& limits) { EditRasPhonebookEntry("ISP", limits); },
         "An error occurred while editing a RAS connection : "},
        {"-delete", [](const RasHelperLimits& limits) { DeleteRasPhonebookEntry("ISP", limits); },
         "An error occurred while editing a RAS connection : "},
    };
    auto failure = [](const Operation& operation, const RasHelperLimits& limits) {
        try {
            operation.run(limits);
        } catch (const CZqkException& error) {
            return error.GetMessage();
        }
        return std::string("no error");
    };
    RasHelperLimits shortBounds;
    shortBounds.query = shortBounds.editor = std::chrono::milliseconds(300);
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.option);
        ExitWith(operation.option, 4);
        EXPECT_EQ(failure(operation, {}), operation.text + "(4) Unknown RAS error (code 4)");
        Writes("err", operation.option, "Error: not found: %i %s\n");
        EXPECT_EQ(failure(operation, {}), operation.text + "(4) Error: not found: %i %s");

        testsupport::WriteFileBytes(folder_ / (std::string("hang") + operation.option), "");
        EXPECT_EQ(failure(operation, shortBounds),
                  operation.text + "(110) The dial-up helper " + helper +
                      " did not finish within 300 milliseconds and was stopped.");
        std::stop_source stopped;
        stopped.request_stop();
        RasHelperLimits stopping;
        stopping.stop = stopped.get_token();
        EXPECT_EQ(failure(operation, stopping), operation.text + "(125) The dial-up helper " +
                                                    helper + " was stopped before it finished.");
    }
    SetSettingString("", Settings::Connection::DialUpHelper);
    EXPECT_EQ(failure(operations[0], {}),
              operations[0].text + "(2) No dial-up helper is set (the setting \"DialUpHelper\" "
                                   "of the section [Connection] in the configuration file).");
}

// Stand-ins for NetworkManager's programs, which note their calls: nmcli answers its queries as
// NetworkManager does, from the files "connections" and "state", and fails with the code in
// "exit-up" and NetworkManager's words when it brings a connection up.
const char* const fakeNmcli = R"sh(case "$*" in
"--escape no --get-values TYPE,NAME connection show") cat "$here/connections" ;;
"--get-values STATE general") cat "$here/state" ;;
"--get-values connection.uuid connection show id "*) echo "uuid of $6" ;;
"connection up id "*)
    code=$(cat "$here/exit-up")
    [ "$code" = 0 ] || echo "Error: Connection activation failed: the modem could not be found." >&2
    exit "$code" ;;
esac
)sh";

class NetworkManagerHelper : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::WriteRecordingScript(bin_ / "nmcli", "nmcli", fakeNmcli);
        testsupport::WriteRecordingScript(bin_ / "nm-connection-editor", "nm-connection-editor",
                                          "");
        testsupport::WriteFileBytes(bin_ / "connections",
                                    "gsm:Office ISP\nloopback:lo\nvpn:Work: VPN \\ x\n"
                                    "802-3-ethernet:Wired connection 1\n");
        testsupport::WriteFileBytes(bin_ / "state", "connected\n");
        testsupport::WriteFileBytes(bin_ / "exit-up", "0");
        path_ = std::getenv("PATH");
        setenv("PATH", (bin_.string() + ":" + path_).c_str(), 1);
        const fs::path helper = testsupport::FixturePath("../../scripts/pursuivo-dialup-nm");
        SetSettingString(fs::canonical(helper).string(), Settings::Connection::DialUpHelper);
        SetSettingString("Office ISP", Settings::Connection::Default);
        SetSettingInt(2, Settings::Connection::Dial);
        SetSettingInt(1, Settings::Connection::HangUp);
    }
    void TearDown() override
    {
        setenv("PATH", path_.c_str(), 1);
        SetSettingString("", Settings::Connection::DialUpHelper);
        SetSettingString("", Settings::Connection::Default);
        SetSettingInt(0, Settings::Connection::Dial);
        SetSettingInt(0, Settings::Connection::HangUp);
    }
    Calls TakeCalls() { return testsupport::TakeRecordedCalls(bin_); }

    fs::path bin_ = testsupport::MakeScratchFolder("nm-bin");
    std::string path_;
};

TEST_F(NetworkManagerHelper, ListsDialsAndKeepsThePhoneBookThroughNmcli)
{
    std::vector<std::string> entries;
    ListRasEntries(entries);
    EXPECT_EQ(entries,
              (std::vector<std::string>{"Office ISP", "Work: VPN \\ x", "Wired connection 1"}));
    EXPECT_TRUE(RunRasHelperFor({"-connected"}, std::chrono::seconds(60)).succeeded);
    testsupport::WriteFileBytes(bin_ / "state", "connected (site only)\n");
    EXPECT_FALSE(RunRasHelperFor({"-connected"}, std::chrono::seconds(60)).succeeded);

    DialUpConnection connection;
    EXPECT_TRUE(connection.DialUpIfNeeded()) << GetLastErrorMessage();
    EXPECT_TRUE(connection.HangUpDialUp()) << GetLastErrorMessage();
    CreateRasPhonebookEntry();
    EditRasPhonebookEntry("Work: VPN \\ x");
    DeleteRasPhonebookEntry("Wired connection 1");
    EXPECT_EQ(TakeCalls(),
              (Calls{"nmcli[--escape][no][--get-values][TYPE,NAME][connection][show]",
                     "nmcli[--get-values][STATE][general]", "nmcli[--get-values][STATE][general]",
                     "nmcli[connection][up][id][Office ISP]",
                     "nmcli[connection][down][id][Office ISP]", "nm-connection-editor[--create]",
                     "nmcli[--get-values][connection.uuid][connection][show][id]"
                     "[Work: VPN \\ x]",
                     "nm-connection-editor[--edit=uuid of Work: VPN \\ x]",
                     "nmcli[connection][delete][id][Wired connection 1]"}));
}

TEST_F(NetworkManagerHelper, NetworkManagersWordsAreTheReason)
{
    testsupport::WriteFileBytes(bin_ / "exit-up", "4");
    DialUpConnection connection;
    EXPECT_FALSE(connection.DialUpIfNeeded());
    EXPECT_EQ(GetLastErrorMessage(), "Dial-up failed: Error: Connection activation failed: the "
                                     "modem could not be found. (code 4)");

    fs::remove(bin_ / "nmcli");
    setenv("PATH", bin_.c_str(), 1); // not even a NetworkManager of this machine's own
    std::vector<std::string> entries;
    try {
        ListRasEntries(entries);
        ADD_FAILURE() << "listed without nmcli";
    } catch (const CZqkException& error) {
        EXPECT_EQ(error.GetMessage(),
                  "Failed to enumerate the RAS connections : (127) nmcli is not installed (it "
                  "comes with the package network-manager).");
    }
    EXPECT_EQ(RunRasHelperFor({"-dial"}, std::chrono::seconds(60)).reason,
              "pursuivo-dialup-nm: -dial needs the name of a connection.");
}

} // namespace
