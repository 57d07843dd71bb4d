// Dial-up through a stub helper script that notes each call and answers as the test chose for
// each option (output, words on standard error, exit code, or no end at all): when the settings
// dial and hang up, what each failure gives, the cycle's stages, and the phone book the helper
// keeps.
#include "engine/DialUpConnection.h"

#include "StatusRecorder.h"

#include "engine/EngineRegistry.h"
#include "engine/RasPhonebook.h"
#include "engine/RunFlags.h"

#include "support/RecordingScript.h"
#include "support/TestSupport.h"
#include "utility/log/LogFile.h"
#include "utility/process/WaitPump.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/text/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Calls = std::vector<std::string>;

// Notes each call; then, for the first argument, never ends when the file "hang<argument>"
// exists, waits for the file "release" when "hold<argument>" exists, writes the file "out<argument>" to standard output and "err<argument>" to standard
// error, and exits with the number in "exit<argument>" (0 when there is none).
const char* const stubHelper = R"(if [ -f "$here/hang$1" ]; then exec sleep 600; fi
if [ -f "$here/hold$1" ]; then
    while [ ! -f "$here/release" ]; do sleep 0.01; done
fi
if [ -f "$here/out$1" ]; then cat "$here/out$1"; fi
if [ -f "$here/err$1" ]; then cat "$here/err$1" >&2; fi
code=0
if [ -f "$here/exit$1" ]; then code=$(cat "$here/exit$1"); fi
exit "$code"
)";

// The stub looks up its answers in files next to itself, so a test changes the helper's behaviour
// by writing or removing a file, without a new script. The dial setting is left to each test: 0
// never dials, 1 dials when not connected, 2 always dials.
class DialUp : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::WriteRecordingScript(helper_, "", stubHelper);
        SetSettingString(helper_.string(), Settings::Connection::DialUpHelper);
        // The entry's name has quotes, a semicolon and a command substitution in it. If it ever
        // passed through a shell, the recorded call would no longer show it as a single unchanged
        // argument.
        SetSettingString("My ISP \"home\"; $(rm -rf x)", Settings::Connection::Default);
        SetSettingInt(1, Settings::Connection::HangUp);
    }
    // Settings are shared by the whole process, so dialling and hanging up are switched off again
    // for tests outside this fixture.
    void TearDown() override
    {
        SetSettingString("", Settings::Connection::DialUpHelper);
        SetSettingString("", Settings::Connection::Default);
        SetSettingInt(0, Settings::Connection::Dial);
        SetSettingInt(0, Settings::Connection::HangUp);
    }

    // Stays in force until it is overwritten, so a test has to write 0 to let the option succeed
    // again.
    void ExitWith(const std::string& option, int code)
    {
        testsupport::WriteFileBytes(folder_ / ("exit" + option), std::to_string(code));
    }
    // What the helper writes for the option: "out" or "err".
    void Writes(const std::string& stream, const std::string& option, const std::string& text)
    {
        testsupport::WriteFileBytes(folder_ / (stream + option), text);
    }

    // Also forgets what it returns: each check sees the calls made since the one before it.
    Calls TakeCalls() { return testsupport::TakeRecordedCalls(folder_); }

    // Recorded calls put every argument in its own brackets, so "[-dial]" followed by this text
    // means exactly two arguments.
    const std::string entry_ = "[My ISP \"home\"; $(rm -rf x)]"; // one argument, as it stands
    // Declared before helper_, whose path is built from it.
    fs::path folder_ = testsupport::MakeScratchFolder("dialup");
    fs::path helper_ = folder_ / "dial-helper";
    DialUpConnection connection_;
};

TEST_F(DialUp, NothingRunsWhenNeverDiallingOrWithoutAHelper)
{
    // Not dialling counts as success: the cycle may go on over whatever connection there is.
    SetSettingInt(0, Settings::Connection::Dial);
    EXPECT_TRUE(connection_.DialUpIfNeeded());

    SetSettingInt(2, Settings::Connection::Dial);
    // A helper setting of blanks is the same as none. Even "always dial" then succeeds without a
    // call, and so does the hang-up.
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
    // Exit code 0 to "-connected" means that a connection is already up.
    ExitWith("-connected", 0);
    EXPECT_TRUE(connection_.DialUpIfNeeded());
    EXPECT_TRUE(connection_.HangUpDialUp());
    EXPECT_EQ(TakeCalls(), Calls{"[-connected]"})
        << "connected: nothing dialled, nothing to hang up";

    // Now the answer is no, so the query is followed by the dial, and the entry is remembered as
    // the one to hang up.
    ExitWith("-connected", 1);
    EXPECT_TRUE(connection_.DialUpIfNeeded());
    EXPECT_EQ(TakeCalls(), (Calls{"[-connected]", "[-dial]" + entry_}));
    EXPECT_EQ(connection_.GetDialledEntry(), "My ISP \"home\"; $(rm -rf x)");

    EXPECT_TRUE(connection_.HangUpDialUp());
    EXPECT_EQ(TakeCalls(), Calls{"[-hangup]" + entry_});
    EXPECT_EQ(connection_.GetDialledEntry(), "");
    // The successful hang-up cleared the entry, so a second one has nothing to do and still
    // reports success.
    EXPECT_TRUE(connection_.HangUpDialUp());
    EXPECT_EQ(TakeCalls(), Calls{}) << "hung up already";

    EXPECT_TRUE(connection_.DialUpIfNeeded());
    // Discards the query and the dial, so that the last check is about the hang-up alone.
    TakeCalls();
    SetSettingInt(0, Settings::Connection::HangUp);
    EXPECT_TRUE(connection_.HangUpDialUp());
    EXPECT_EQ(TakeCalls(), Calls{}) << "hang-up is off";
}

TEST_F(DialUp, AlwaysDialDialsEveryCycleEvenWhenConnected)
{
    // With 2 the helper is not even asked whether it is connected: no "-connected" appears among
    // the calls, and the second dial runs although the first one succeeded.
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
    // The system keeps the low 8 bits of an exit code: 678 - 2 * 256 = 166, which is the code the
    // message has to show.
    const Case cases[] = {
        {0, true, ""},
        {1, false, "Dial-up failed: Unknown RAS error (code 1)"},
        {2, false, "Dial-up failed: Unknown RAS error (code 2)"},
        {678, false, "Dial-up failed: Unknown RAS error (code 166)"}, // exit codes are 8 bits
        {255, false, "Dial-up failed: Unknown RAS error (code 255)"},
    };
    for (const Case& test : cases) {
        // A fresh object for each row, so the entry remembered after the successful dial cannot be
        // mistaken for one from a failed dial.
        DialUpConnection connection;
        ExitWith("-dial", test.code);
        EXPECT_EQ(connection.DialUpIfNeeded(), test.dialled) << test.code;
        EXPECT_EQ(GetLastErrorMessage(), test.error);
        EXPECT_EQ(connection.GetDialledEntry().empty(), !test.dialled) << test.code;
    }

    // The helper's own words are the reason, with its code.
    DialUpConnection connection;
    ExitWith("-dial", 3);
    // The line break and the tab each become a space, which gives the two spaces before "line
    // busy"; the final line break is dropped. The message thus stays on one line.
    Writes("err", "-dial", "Error: no carrier\n\tline busy\n");
    EXPECT_FALSE(connection.DialUpIfNeeded());
    EXPECT_EQ(GetLastErrorMessage(), "Dial-up failed: Error: no carrier  line busy (code 3)");

    ExitWith("-dial", 0);
    // A failed hang-up gives the helper's reason without the "Dial-up failed: " in front, and
    // keeps the entry so that it can be tried again.
    ExitWith("-hangup", 5);
    ASSERT_TRUE(connection_.DialUpIfNeeded());
    EXPECT_FALSE(connection_.HangUpDialUp());
    EXPECT_EQ(GetLastErrorMessage(), "Unknown RAS error (code 5)");
    EXPECT_NE(connection_.GetDialledEntry(), "") << "the entry stays for the next hang-up";
}

TEST_F(DialUp, AHelperThatCannotRunIsReportedAsSuch)
{
    EXPECT_TRUE(IsRasAvailable());
    // A bare program name, unlike the full paths used elsewhere in this fixture, has to be
    // searched for.
    SetSettingString("true", Settings::Connection::DialUpHelper);
    EXPECT_TRUE(IsRasAvailable()) << "found through PATH";

    // One path does not exist and the other is a directory, which exists but cannot be run. Both
    // must count as no usable helper.
    for (const fs::path& helper : {folder_ / "missing", folder_}) {
        SetSettingString(helper.string(), Settings::Connection::DialUpHelper);
        EXPECT_FALSE(IsRasAvailable()) << helper;
        SetSettingInt(1, Settings::Connection::Dial);
        EXPECT_FALSE(connection_.DialUpIfNeeded());
        // Searching from position 0 tests for a prefix. What follows the colon is the system's own
        // wording and is left open.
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
    // Puts dialling and hanging up into the work of the cycle; with no lists in the registry, the
    // helper's calls and the status codes come from nothing else.
    AddDialUpStages(work, connection_);
    MailCycle cycle(registry, work);
    cycle.FinishEngineCycle(cycle.RunEngineCycle(false));
    EXPECT_EQ(TakeCalls(), (Calls{"[-dial]" + entry_, "[-hangup]" + entry_}));

    TrimLogFile(0);
    // Dialling still succeeds in the next cycle, because the stub gives 0 for an option without an
    // exit file.
    ExitWith("-hangup", 4);
    // Created after the first cycle, so the codes below belong to the second and third. It keeps
    // collecting, which is why the second check repeats the 6 from the first.
    StatusRecorder statuses;
    cycle.FinishEngineCycle(cycle.RunEngineCycle(false));
    EXPECT_EQ(statuses.Codes(), std::vector<int>{6}) << "no lists: the cycle only closes";
    ExitWith("-dial", 3);
    cycle.FinishEngineCycle(cycle.RunEngineCycle(false));
    EXPECT_EQ(statuses.Codes(), (std::vector<int>{6, 1, 6}))
        << "a failed dial opens the cycle, so the window counts it as the cycle's error";
    // The second cycle's failed hang-up kept its entry, yet the third cycle makes no hang-up call:
    // its failed dial leaves no entry from before either.
    EXPECT_EQ(TakeCalls(), (Calls{"[-dial]" + entry_, "[-hangup]" + entry_, "[-dial]" + entry_}))
        << "a failed dial leaves nothing to hang up";
    std::string log = testsupport::ReadFileBytes(GetLogFilePath());
    EXPECT_NE(log.find("[ERROR]       Hang-up failed: Unknown RAS error (code 4)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[ERROR]       Dial-up failed: Unknown RAS error (code 3)"),
              std::string::npos)
        << log;
    // The first and the last occurrence differ, so the line was logged at least twice: both cycles
    // since the trim ran to their end in spite of the failures.
    EXPECT_NE(log.rfind("Processing finished"), log.find("Processing finished"))
        << "the cycles ran anyway";
}

// The engine's stop ends a helper the cycle runs at once and leaves the cycle's hang-up to the
// stop, whose own hang-up runs on a worker while the stopping thread pumps its events.
TEST_F(DialUp, AStopEndsTheCyclesHelperAndHangsUpOnItsOwn)
{
    SetSettingInt(2, Settings::Connection::Dial);
    // Just its existence matters. The stub notes the call and then replaces itself with a long
    // sleep, so without the stop the dial would block for minutes.
    testsupport::WriteFileBytes(folder_ / "hang-dial", "");
    // Lets the stopper thread leave its loop if the dial returns without the helper having run;
    // otherwise join() would wait for ever.
    std::atomic<bool> returned{false};
    std::thread stopper([&] {
        // The stub writes this file before it sleeps, so the stop is requested while the helper is
        // running and not before it starts.
        while (!fs::exists(folder_ / "calls.txt") && !returned)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        RequestStop();
    });
    EXPECT_FALSE(connection_.DialUpIfNeeded());
    returned = true;
    stopper.join();
    EXPECT_EQ(GetLastErrorMessage(), "Dial-up failed: The dial-up helper \"" + helper_.string() +
                                         "\" was stopped before it finished.");
    EXPECT_EQ(connection_.GetDialledEntry(), "");
    EXPECT_EQ(TakeCalls(), Calls{"[-dial]" + entry_});
    // The stop request is a flag that stays set. It has to be cleared, or the next dial would be
    // stopped as well.
    SetStopRequested(false);

    fs::remove(folder_ / "hang-dial");
    ASSERT_TRUE(connection_.DialUpIfNeeded());
    MailCycleWork work;
    AddDialUpStages(work, connection_);
    Engine engine;
    engine.Add(MakeHangUpOnStop(connection_));
    // The engine must be running, since stopping one that is already stopped does nothing, as the
    // last check of this test shows.
    engine.Restart(false);
    RequestStop();
    EngineRegistry registry;
    // Calls the hang-up stage directly, after the stop request. It has to leave the connection
    // alone, because the stop does its own hang-up.
    work.hangUp(registry);
    EXPECT_EQ(TakeCalls(), (Calls{"[-dial]" + entry_})) << "no hang-up in the stopping cycle";

    // The stop's hang-up holds until the stopping thread's pump, which runs only while the
    // hang-up runs elsewhere, lets it go.
    testsupport::WriteFileBytes(folder_ / "hold-hangup", "");
    // Releases the helper once its call has been noted. If the hang-up ran on the stopping thread
    // itself, this function would not be called, the file would not be written, and the helper
    // would go on waiting.
    SetWaitPump([this] {
        if (fs::exists(folder_ / "calls.txt"))
            testsupport::WriteFileBytes(folder_ / "release", "");
    });
    engine.StopAll(false);
    // The pump captures the fixture, so it is taken out as soon as the stop is over.
    SetWaitPump({});
    EXPECT_EQ(TakeCalls(), Calls{"[-hangup]" + entry_});
    EXPECT_EQ(connection_.GetDialledEntry(), "") << "hung up: nothing left to hang up";
    engine.StopAll(false);
    EXPECT_EQ(TakeCalls(), Calls{}) << "a stopped engine's stop runs no helper";
}

TEST_F(DialUp, AHangUpThatNeverEndsIsEndedAtItsBound)
{
    SetSettingInt(2, Settings::Connection::Dial);
    // The two bounds differ so that the message tells which one applied: 400 ms for an ordinary
    // hang-up, which uses the query bound, and 300 ms for the one made while stopping.
    RasHelperLimits limits;
    limits.query = std::chrono::milliseconds(400);
    limits.hangUpWhileStopping = std::chrono::milliseconds(300);
    DialUpConnection connection(limits);
    ASSERT_TRUE(connection.DialUpIfNeeded());
    // The hang applies to this option alone, as its name is part of the file name, so the
    // connection above could still be dialled.
    testsupport::WriteFileBytes(folder_ / "hang-hangup", "");
    const std::string helper = "The dial-up helper \"" + helper_.string() + "\"";
    EXPECT_FALSE(connection.HangUpDialUp());
    EXPECT_EQ(GetLastErrorMessage(),
              helper + " did not finish within 400 milliseconds and was stopped.");
    // This second attempt reaches the helper only because the first, though it timed out, kept the
    // entry.
    EXPECT_FALSE(connection.HangUpWhileStopping());
    EXPECT_EQ(GetLastErrorMessage(),
              helper + " did not finish within 300 milliseconds and was stopped.");
    EXPECT_NE(connection.GetDialledEntry(), "") << "the entry stays for the next hang-up";
}

TEST_F(DialUp, ThePhoneBookIsTheHelpers)
{
    // Covers the ways a line can end or look: CR LF is stripped, an empty line is no name, spaces
    // at either end belong to the name, and a last line without an end still counts.
    Writes("out", "-list", "Office ISP\r\n\nHome: \"mobile\"\n  spaced  \nlast without end");
    std::vector<std::string> entries{"kept"};
    EXPECT_EQ(DescribeLeftOut(ListRasEntries(entries)), "");
    // Names are appended: what the caller already had in the vector stays in front.
    EXPECT_EQ(entries, (std::vector<std::string>{"kept", "Office ISP", "Home: \"mobile\"",
                                                 "  spaced  ", "last without end"}));
    // Each of these three runs the helper once, with the name as a separate argument where there
    // is one.
    CreateRasPhonebookEntry();
    EditRasPhonebookEntry("My ISP \"home\"; $(rm -rf x)");
    DeleteRasPhonebookEntry("My ISP \"home\"; $(rm -rf x)");
    EXPECT_EQ(TakeCalls(), (Calls{"[-list]", "[-new]", "[-edit]" + entry_, "[-delete]" + entry_}));
}

// What "-list" gives is bounded: readable names of a sensible length, so many of them, and so much
// output; what is left out is said with the bound.
TEST_F(DialUp, ThePhoneBookListIsBounded)
{
    // Two bytes short of the limit. The two-byte "é" fills it exactly, 254 + 2 = 256, and is
    // accepted; "xyz" makes 257 and is left out. The limit therefore counts bytes and not
    // characters.
    const std::string longest(kLongestRasEntryName - 2, 'x');
    // Eight lines are bad: the one that is too long, the Latin-1 byte, the tab, the control
    // character U+0085, DEL, the overlong form, the surrogate and the NUL. The last needs an
    // explicit length of 9, as the string would otherwise end at the NUL. "UTF-8 end" shows that
    // reading goes on after them.
    Writes("out", "-list",
           "Caf\xC3\xA9 \xE2\x98\x8E \xF0\x9F\x93\x9E\n" + longest + "\xC3\xA9\n" + longest +
               "xyz\nLatin-1 caf\xE9\nTab\there\nNext\xC2\x85line\nDel\x7F\nOverlong \xC0\xAF\n"
               "Surrogate \xED\xA0\x80\n" + std::string("NUL\0byte\n", 9) + "UTF-8 end\n");
    std::vector<std::string> entries;
    RasEntriesLeftOut leftOut = ListRasEntries(entries);
    EXPECT_EQ(entries, (std::vector<std::string>{"Caf\xC3\xA9 \xE2\x98\x8E \xF0\x9F\x93\x9E",
                                                 longest + "\xC3\xA9", "UTF-8 end"}));
    EXPECT_EQ(DescribeLeftOut(leftOut),
              "8 names were left out: they are not readable text, or longer than 256 bytes.");

    std::string many;
    // Runs up to and including the limit, so there is one name too many: 2001 names from "ISP 0"
    // to "ISP 2000", of which "ISP 1999" is the last one kept.
    for (std::size_t name = 0; name <= kMostRasEntries; ++name)
        many += "ISP " + std::to_string(name) + "\n";
    // The unreadable line in front is counted on its own and takes no place among the 2000. With a
    // single name left out, the wording changes to the singular.
    Writes("out", "-list", "\x01\n" + many);
    entries.clear();
    leftOut = ListRasEntries(entries);
    ASSERT_EQ(entries.size(), kMostRasEntries);
    EXPECT_EQ(entries.back(), "ISP 1999");
    EXPECT_EQ(DescribeLeftOut(leftOut),
              "The dial-up helper listed more than 2000 connections: only the first 2000 are "
              "shown. 1 name was left out: it is not readable text, or longer than 256 bytes.");

    // Past what is read: long lines that are no names, and random bytes.
    Writes("out", "-list", "Office ISP\n" + std::string(2 << 20, 'y') + "\nHome\n");
    entries.clear();
    leftOut = ListRasEntries(entries);
    // The line of 2 MiB runs past the 1 MiB that is read, so "Home" behind it is never reached.
    // The line that was cut off is not reported as an unreadable name; the text gives the size
    // bound alone.
    EXPECT_EQ(entries, std::vector<std::string>{"Office ISP"});
    EXPECT_EQ(DescribeLeftOut(leftOut),
              "The dial-up helper's list is longer than 1 MiB: only the connections in its "
              "first part are shown.");
    std::string noise(1 << 20, '\0');
    // A fixed seed, so every run produces the same bytes and a failure can be repeated.
    std::mt19937 random(7);
    for (char& byte : noise)
        byte = static_cast<char>(random());
    Writes("out", "-list", noise);
    entries.clear();
    leftOut = ListRasEntries(entries);
    // About one byte in 256 is a line break, which gives some 4096 lines in 1 MiB. Nearly all of
    // them contain invalid bytes, so 3000 leaves room for empty lines and the few that happen to
    // be readable.
    EXPECT_GT(leftOut.unreadable, 3000u);
    // Whatever got through by chance must still be valid UTF-8 without control characters.
    for (const std::string& name : entries) {
        EXPECT_TRUE(IsValidUtf8(name)) << name;
        EXPECT_TRUE(std::none_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            << name;
    }
}

// Each operation's error text, with the helper's code and reason: its own words, the unknown
// code, a helper that never ends (stopped at its bound), and none set.
TEST_F(DialUp, APhoneBookHelperThatFailsGivesTheReason)
{
    const std::string helper = "\"" + helper_.string() + "\"";
    // Pairs the helper's option with the call that uses it and the start of its message. Deleting
    // shares its text with editing, so that text alone does not tell which of them failed.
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
    // Returns the message rather than checking it here, so each comparison below reports its own
    // line; "no error" stands for a call that did not throw.
    auto failure = [](const Operation& operation, const RasHelperLimits& limits) {
        try {
            operation.run(limits);
        } catch (const CZqkException& error) {
            return error.GetMessage();
        }
        return std::string("no error");
    };
    RasHelperLimits shortBounds;
    // Both bounds are shortened because the operations do not share one: the calls that open an
    // editor may have a bound of their own, and none should make the test wait.
    shortBounds.query = shortBounds.editor = std::chrono::milliseconds(300);
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.option);
        ExitWith(operation.option, 4);
        EXPECT_EQ(failure(operation, {}), operation.text + "(4) Unknown RAS error (code 4)");
        // The percent signs must come out unchanged, which shows that the helper's words are never
        // used as a format string.
        Writes("err", operation.option, "Error: not found: %i %s\n");
        EXPECT_EQ(failure(operation, {}), operation.text + "(4) Error: not found: %i %s");

        // The stub checks for this file first, so from here on the exit code and the words set
        // above no longer play a part.
        testsupport::WriteFileBytes(folder_ / (std::string("hang") + operation.option), "");
        EXPECT_EQ(failure(operation, shortBounds),
                  operation.text + "(110) The dial-up helper " + helper +
                      " did not finish within 300 milliseconds and was stopped.");
        std::stop_source stopped;
        // The stop is requested before the call begins. The helper would still hang and the bounds
        // are the default ones, so the stop is what ends it, and the message says so instead of
        // naming a time.
        stopped.request_stop();
        RasHelperLimits stopping;
        stopping.stop = stopped.get_token();
        EXPECT_EQ(failure(operation, stopping), operation.text + "(125) The dial-up helper " +
                                                    helper + " was stopped before it finished.");
    }
    // After the loop, as the operations above need the helper. Unlike dialling, which quietly
    // succeeds without one, the phone book reports it as an error.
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

// Runs the real helper script rather than a stub. What is replaced are the programs it calls,
// found through a folder put at the front of PATH.
class NetworkManagerHelper : public testing::Test {
protected:
    void SetUp() override
    {
        // The name given here leads each recorded call, which tells the two programs apart in one
        // common list.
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
        // Resolved to a full path without "..", so it does not depend on the working directory.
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
    // "connected (site only)" begins with the same word but must not count as connected, so the
    // script has to compare the whole text.
    testsupport::WriteFileBytes(bin_ / "state", "connected (site only)\n");
    EXPECT_FALSE(RunRasHelperFor({"-connected"}, std::chrono::seconds(60)).succeeded);

    DialUpConnection connection;
    // The dial setting is 2, so no further state query is made: the two in the expected calls come
    // from the direct checks above.
    EXPECT_TRUE(connection.DialUpIfNeeded()) << GetLastErrorMessage();
    EXPECT_TRUE(connection.HangUpDialUp()) << GetLastErrorMessage();
    CreateRasPhonebookEntry();
    EditRasPhonebookEntry("Work: VPN \\ x");
    DeleteRasPhonebookEntry("Wired connection 1");
    // Editing takes two calls: the first looks up the connection's uuid by its name, the second
    // passes that uuid to the editor. Dialling, hanging up and deleting hand the name to nmcli
    // directly.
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
    // nmcli is still missing here, yet the reason is the missing name: the script checks its
    // arguments before it looks for the program.
    EXPECT_EQ(RunRasHelperFor({"-dial"}, std::chrono::seconds(60)).reason,
              "pursuivo-dialup-nm: -dial needs the name of a connection.");
}

} // namespace
