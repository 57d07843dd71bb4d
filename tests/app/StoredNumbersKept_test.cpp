// A number in the settings file, whatever wrote it (the older program's configuration, a hand
// edit): read at start as the setting takes it, or as the setting's default with one line in the
// log that names the key and the value; every window that shows it shows it as stored, and an
// untouched OK keeps it.
#include "DialogWay.h"
#include "PersonControls.h"
#include "ProgramStores.h"

#include "datalayer/CFollowUp.h"
#include "enginethreads/SendDaemonStore.h"
#include "receivedaemon/Configurators.h"
#include "receivedaemon/IncomingMailManager.h"
#include "senddaemon/SendDaemon.h"
#include "utility/log/LogFile.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "support/TestSupport.h"

#include "../controls/QtTestApplication.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdint>
#include <map>
#include <sstream>

namespace {

// A window that shows the setting: its opener, the way down to the dialog and the box there.
struct Showing {
    std::string window;
    std::vector<std::string> way;
    std::string box;
};

struct StoredSetting {
    const SettingDescriptor& setting;
    std::vector<Showing> windows;
    std::vector<std::string> more; // values that arrive from the older program's configuration
};

// Each end, one step past each, and texts that other readings took for numbers.
std::vector<std::string> StoredValues(const StoredSetting& stored)
{
    const NumberRange numbers = stored.setting.numbers;
    std::vector<std::string> values = {std::to_string(std::int64_t{numbers.lowest} - 1),
                                       std::to_string(numbers.lowest),
                                       std::to_string(numbers.highest),
                                       std::to_string(std::int64_t{numbers.highest} + 1),
                                       "12abc",
                                       "1e3",
                                       "0x10"};
    values.insert(values.end(), stored.more.begin(), stored.more.end());
    return values;
}

std::vector<std::string> LogLinesNaming(const std::string& key, const std::string& value)
{
    std::vector<std::string> lines;
    const std::filesystem::path log = GetLogFilePath();
    if (!std::filesystem::exists(log))
        return lines;
    std::istringstream in(testsupport::ReadFileBytes(log));
    for (std::string line; std::getline(in, line);)
        if (line.find('"' + key + '"') != std::string::npos &&
            line.find('"' + value + '"') != std::string::npos)
            lines.push_back(line);
    return lines;
}

void ExpectReadAtStart(const SettingDescriptor& setting, const std::string& value)
{
    const auto number = setting.numbers.Read(value);
    const std::string key(setting.key);
    const std::size_t linesBefore = LogLinesNaming(key, value).size();
    // Read as the engine reads it at start and then every second.
    for (int read = 0; read < 3; ++read) {
        EXPECT_EQ(GetSettingInt(setting), number.value_or(setting.defaultNumber));
        EXPECT_EQ(GetRecentSettingInt(setting), number.value_or(setting.defaultNumber));
    }
    EXPECT_EQ(LogLinesNaming(key, value).size() - linesBefore, number ? 0u : 1u)
        << "one line names the key and the value the setting does not take";
}

void ExpectKeptThroughOk(const Showing& showing, const std::string& value)
{
    SCOPED_TRACE(showing.window + " > " + showing.box);
    const roundtrip::StoredValues before = Program().Read();
    const bool closed = roundtrip::WithDialog(
        SettingsWindows().at(showing.window), showing.way,
        [&](QWidget& dialog) {
            QWidget* box = roundtrip::FindControl(dialog, QString::fromStdString(showing.box));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(roundtrip::Shown(*box).toStdString(), value) << "the box shows what is stored";
        },
        true);
    EXPECT_TRUE(closed) << "an untouched OK is taken";
    EXPECT_EQ(roundtrip::ChangedPlaces(before, Program().Read()), std::set<std::string>{});
}

TEST(StoredNumbersKept, ANumberOfTheSettingsFileIsReadWithTheSettingsNumbersAndKeptByAnUntouchedOk)
{
    Program();
    // The log size box shows while the log is kept and limited.
    SetSettingInt(1, Settings::Service::EnableLogging);
    SetSettingInt(1, Settings::Service::LimitLogSize);
    SetSettingInt(0, Settings::Service::LogErrorsOnly);
    // The first OK writes what the windows store besides the numbers.
    for (const auto& [name, open] : SettingsWindows())
        roundtrip::WithDialog(open, {}, [](QWidget&) {}, true);
    const std::vector<std::string> mail = {"pages=Mail Settings"};
    const StoredSetting settings[] = {
        {Settings::Service::Period,
         {{"Options", mail, "pages/mailSettingsPage/period"}, {"Setup", {}, "period"}},
         {"2880"}},
        {Settings::Service::OutgoingRetryCount,
         {{"Options", mail, "pages/mailSettingsPage/retries"}},
         {"1000000000"}},
        {Settings::Service::MaxLogSize,
         {{"Options", {"pages=Other"}, "pages/otherPage/maxLogSize"}},
         {}},
        {Settings::Execution::DebugMode,
         {{"Options", {"pages=Other", "pages/otherPage/maintenance"}, "debugLevel"}},
         {"5"}},
    };
    for (const StoredSetting& stored : settings)
        for (const std::string& value : StoredValues(stored)) {
            SCOPED_TRACE(std::string(stored.setting.key) + "=" + value);
            WriteIniString(value, stored.setting.section, stored.setting.key);
            ExpectReadAtStart(stored.setting, value);
            for (const Showing& showing : stored.windows)
                ExpectKeptThroughOk(showing, value);
        }
}

void StoreFollowUpDelay(const std::string& name, int minutes)
{
    DataLayer::CFollowUps followUps = Program().newsletter.GetFollowUps();
    for (int index = 0; index < followUps.GetCount(); ++index)
        if (followUps.GetAt(index).GetName() == name)
            followUps.GetAt(index).SetDelay(minutes);
}

void StoreIncomingPort(int port)
{
    auto& mapper = GetIncomingMailManager(Program().registry).GetAccountMapper();
    auto account = mapper.LoadAccount(Program().inboxId);
    dynamic_cast<ReceiveDaemon::HostConfigurator&>(*account).SetPort(port);
    account->Save();
}

// The numbers of the accounts and follow-ups that their boxes would refuse, as an older program's
// lists or another program leave them.
TEST(StoredNumbersKept, AccountAndFollowUpNumbersOutsideTheirBoxesAreKeptByAnUntouchedOk)
{
    Program();
    AddCompleteFollowUp("Late");
    const std::vector<std::string> outgoing = {"pages=Outgoing Mail",
                                               "outgoingPage/servers=smtp.example.com",
                                               "outgoingPage/edit", "moreSettings"};
    std::vector<std::string> rule = outgoing;
    rule.insert(rule.end(), {"pages/limitsPage/rules=0", "pages/limitsPage/editRule"});
    SendDaemon::CSendDaemon& servers = GetRegistrySendDaemon(Program().registry);
    const auto server = [&](const char* key, const char* value) {
        return [&servers, key, value] {
            ASSERT_TRUE(servers.SetAccountValue(Program().serverId, key, value));
        };
    };
    const struct {
        std::function<void()> store;
        Showing showing;
        std::string shown;
    } cases[] = {
        {[] { StoreIncomingPort(0); },
         {"Mail Settings", {"incomingPage/accounts=Lists", "incomingPage/edit", "moreSettings"},
          "port"},
         "0"},
        {server("Port", "70000"), {"Mail Settings", outgoing, "pages/connectionPage/port"}, "70000"},
        {server("MaxConnections", "80"),
         {"Mail Settings", outgoing, "pages/connectionPage/maxConnections"},
         "80"},
        {server("MaxMessagesPerConnection", "0"),
         {"Mail Settings", outgoing, "pages/connectionPage/reconnectEvery"},
         "0"},
        {[] {
             Program().jobs.GetDeliveryThrottle().SetRules(Program().serverId,
                                                             {JobDaemon::ThrottleRule(0, 60)});
         },
         {"Mail Settings", rule, "maxMessages"},
         "0"},
        {[] { StoreFollowUpDelay("Late", -5); },
         {"Newsletter", {"pages/followUpsPage/followUps=Late", "pages/followUpsPage/edit"},
          "interval"},
         "-5"},
    };
    // The first OK of each dialog writes what it stores besides the numbers.
    for (const Showing& dialog : {cases[0].showing, cases[1].showing, cases[5].showing})
        roundtrip::WithDialog(SettingsWindows().at(dialog.window), dialog.way, [](QWidget&) {}, true);
    for (const auto& c : cases) {
        c.store();
        ExpectKeptThroughOk(c.showing, c.shown);
    }
}

} // namespace
