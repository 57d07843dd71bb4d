// The program's options kept: each control of the Options sheet and of the dialogs it opens,
// changed, confirmed with OK and read back on opening the sheet again; nothing else the program
// stores changes with it.
#include "ProgramStores.h"
#include "RoundTrip.h"

#include "support/TestSupport.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "../controls/QtTestApplication.h"

#include <gtest/gtest.h>

namespace {

using roundtrip::Row;

// A dial-up helper that knows two connections; the Options sheet shows its Dial-up page.
std::filesystem::path DialUpHelper()
{
    // The full path is returned so that it can be stored as a setting.
    const std::filesystem::path helper = testsupport::MakeScratchFolder("helper") / "dialup";
    // Called with -list, the script prints Office and Home on a line each. Any other call prints
    // nothing, and every call ends with exit code 0, so nothing is really dialled.
    testsupport::WriteFileBytes(
        helper, "#!/bin/sh\n[ \"$1\" = -list ] && printf 'Office\\nHome\\n'\nexit 0\n");
    // A newly written file normally has no execute permission. The default mode replaces the
    // permissions, leaving read, write and execute for the owner alone.
    std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
    return helper;
}

// Builds the name of a place in the settings store, so Setting("Service", "Period") gives
// "Zoba.cfg [Service] Period". A row may append " == 12" to name the value expected there as well
// as the place.
std::string Setting(const std::string& section, const std::string& key)
{
    return "Zoba.cfg [" + section + "] " + key;
}

// The order of the rows matters. The log size is typed while the log is still kept and limited;
// only then do the next rows turn off limitLogSize and enableLogging. Moving either ahead of
// maxLogSize would leave that box closed to typing.
TEST(OptionsSettingsRoundTrip, EveryControlOfTheOptionsSheetKeepsWhatWasChosen)
{
    Program();
    // Set before the sheet is first opened, because the rows further down go to the Dial-up page
    // by name and pick Home from the connections the helper lists.
    SetSettingString(DialUpHelper().string(), Settings::Connection::DialUpHelper);
    // The first OK writes every option the sheet shows, as the first-run wizard's does.
    roundtrip::WithDialog(
        &ShowOptions, {}, [](QWidget&) {}, true);
    // A step with an equals sign names a control and the entry to choose in it; a step without one
    // is pressed. These ways bring the right page forward before a row's control is used.
    const std::vector<std::string> mail = {"pages=Mail Settings"};
    const std::vector<std::string> other = {"pages=Other"};
    const std::vector<std::string> dialUp = {"pages=Dial-up"};
    // Each row names the window, the way, the control, the new value and the places expected to
    // change. Some rows need more: the default connection is set by a press on setDefault, and
    // blocked addresses and banned content are entered in a dialog of their own but read back from
    // the list on the page, so they give a second way and control.
    const std::vector<Row> rows = {
        {"Options",
         mail,
         "pages/mailSettingsPage/period",
         "12",
         {Setting("Service", "Period") + " == 12"}},
        {"Options",
         mail,
         "pages/mailSettingsPage/retries",
         "7",
         {Setting("Service", "OutgoingRetryCount") + " == 7"}},
        {"Options",
         mail,
         "pages/mailSettingsPage/capitalizeNames",
         "off",
         {Setting("Service", "CapitalizeNames") + " == 0"}},
        {"Options",
         mail,
         "pages/mailSettingsPage/substituteName",
         "Reader",
         {Setting("Service", "SubstituteName") + " == Reader"}},
        {"Options",
         other,
         "pages/otherPage/saveLayout",
         "off",
         {Setting("General", "SaveLayout") + " == 0"}},
        {"Options",
         other,
         "pages/otherPage/logErrorsOnly",
         "on",
         {Setting("Service", "LogErrorsOnly") + " == 1"}},
        {"Options",
         other,
         "pages/otherPage/maxLogSize",
         "2048",
         {Setting("Service", "MaxLogSize") + " == 2048"}},
        {"Options",
         other,
         "pages/otherPage/limitLogSize",
         "off",
         {Setting("Service", "LimitLogSize") + " == 0"}},
        {"Options",
         other,
         "pages/otherPage/enableLogging",
         "off",
         {Setting("Service", "EnableLogging") + " == 0"}},
        {"Options",
         other,
         "pages/otherPage/liveUpdate",
         "on",
         {Setting("Execution", "LiveUpdate") + " == 1"}},
        {"Options",
         {"pages=Other", "pages/otherPage/maintenance"},
         "debugLevel",
         "2",
         {Setting("Execution", "DebugMode") + " == 2"}},
        {"Options",
         dialUp,
         "pages/dialUpPage/dialWhenNotConnected",
         "on",
         {Setting("Connection", "Dial")}},
        {"Options", dialUp, "pages/dialUpPage/hangUp", "on", {Setting("Connection", "HangUp")}},
        {"Options",
         {"pages=Dial-up", "pages/dialUpPage/connectionList=Home"},
         "pages/dialUpPage/defaultConnection",
         "Home",
         {Setting("Connection", "Default") + " == Home"},
         {{"pages/dialUpPage/setDefault", "press"}},
         dialUp},
        {"Options",
         {"pages=Blocked Addresses", "pages/blockedPage/add"},
         "entries",
         "spam@example.com",
         {"blocked.db3 blocked#1 address", "blocked.db3 blocked#1 address_key",
          "blocked.db3 blocked#1 id"},
         {},
         {"pages=Blocked Addresses"},
         "pages/blockedPage/blockedList"},
        {"Options",
         {"pages=Banned Content", "pages/bannedPage/add"},
         "entries",
         "casino",
         {"banned.db3 banned_content#1 content", "banned.db3 banned_content#1 id"},
         {},
         {"pages=Banned Content"},
         "pages/bannedPage/bannedList"},
    };
    // Every row names the window "Options", so one opener is enough. The second function reads all
    // the stores, which lets a change outside a row's places be noticed.
    roundtrip::RunRows({{{"Options", &ShowOptions}}, [] { return Program().Read(); }}, rows);
}

} // namespace
