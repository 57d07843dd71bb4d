// The old dispatch limits from hand-written archive bytes, and step 6 over the send daemon and
// job store of the engine put together as at start-up.
#include "ProgressRecorder.h"
#include "upgrade/DispatchLimitsStep.h"

#include "../datalayer/HexFixture.h"
#include "engine/EngineRegistry.h"
#include "enginethreads/EngineAssembly.h"
#include "enginethreads/SendDaemonStore.h"
#include "jobdaemon/DeliveryThrottle.h"
#include "jobdaemon/JobManagerStore.h"
#include "senddaemon/SendDaemon.h"
#include "support/TestSupport.h"
#include "upgrade/OldDispatchLimits.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

using namespace Upgrade;
using datalayertest::ParseHex;
namespace fs = std::filesystem;

using upgradetest::ProgressRecorder;

namespace {

// Written by a 32-bit Windows program: size_t and long of 4 bytes.
const char twoLimitsVersion5[] = R"(
    16 00 00 00  73 65 72 69 61 6C 69 7A 61 74 69 6F 6E 3A 3A 61 72 63 68 69 76 65
    05                      # library version 5, one byte
    04 04 04 08  01 00 00 00 # sizes of int, long, float, double; 1 for the byte order
    00 00                   # the checker: tracking, class version
    02 00 00 00  00 00 00 00 # two limits, item version 0
    00 00                   # the first limit's class: tracking, version
    0B 00 00 00  73 6D 74 70 2E 61 2E 74 65 73 74  64 00 00 00  02 00 00 00 # smtp.a.test 100 2
    06 00 00 00  6D 78 2E 62 2E 78  0A 00 00 00  01 00 00 00                 # mx.b.x 10 1
)";
// Here the version takes two bytes and the class version four, where the older archive has one
// byte for each, so the parser has to accept both widths.
const char noLimitVersion9[] = R"(
    16 00 00 00  73 65 72 69 61 6C 69 7A 61 74 69 6F 6E 3A 3A 61 72 63 68 69 76 65
    09 00                   # library version 9, two bytes
    04 04 04 08  01 00 00 00
    00 00 00 00 00          # tracking, class version of four bytes
    00 00 00 00  00 00 00 00 # no limit, item version 0
)";

// Reads both layouts, then feeds the parser bytes that are no archive and an archive cut short;
// each must throw std::runtime_error instead of returning a partial list.
TEST(OldDispatchLimitsTest, ReadsTheWindowsArchive)
{
    std::vector<CDispatchCheck> limits = ParseDispatchChecker(ParseHex(twoLimitsVersion5));
    ASSERT_EQ(limits.size(), 2u);
    EXPECT_EQ(limits[0].server, "smtp.a.test");
    EXPECT_EQ(limits[0].count, 100);
    EXPECT_EQ(limits[0].period, 2);
    EXPECT_EQ(limits[1].server, "mx.b.x");
    EXPECT_TRUE(ParseDispatchChecker(ParseHex(noLimitVersion9)).empty());
    // Dropping three bytes leaves one of the four bytes of the last period. The first limit is
    // still complete, so this catches a parser that returns what it has read so far.
    const std::string full = ParseHex(twoLimitsVersion5);
    for (const std::string& broken :
         {std::string("\x13\x07\xFF random bytes"), full.substr(0, full.size() - 3)})
        EXPECT_THROW(ParseDispatchChecker(broken), std::runtime_error);
}

// The bound is inclusive: of dispatches at bound - 1, bound and bound + 60 seconds, the last two
// count.
TEST(OldDispatchLimitsTest, CountsDispatchesFromTheBoundOn)
{
    DispatchLog log(testsupport::MakeScratchFolder("log") / "DispatchLog.db3");
    log.Execute("INSERT INTO servers (id, server_name) VALUES (1, 'smtp.a.test');");
    const std::time_t bound = 1700000000;
    for (std::time_t at : {bound - 1, bound, bound + 60}) {
        // The log holds local time as text, so each moment is converted to local time before it is
        // stored. UTC text would shift the rows against the bound by the zone's offset.
        std::tm local{};
        localtime_r(&at, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        log.ExecuteWithArgs("INSERT INTO dispatches (server_id, dispatched_at) VALUES (1, ?);",
                            std::string(text));
    }
    // Counting ignores the case of the server name, unlike the matching of accounts to limits in
    // the Step6 test below.
    EXPECT_EQ(log.CountSince("SMTP.A.test", bound), 2);
    EXPECT_EQ(log.CountSince("other.test", bound), 0);
}

// The engine is installed once for the suite, so tests run in one process share its accounts,
// settings and Outbox folder. A test has to set whatever starting state it depends on.
class Step6 : public testing::Test {
protected:
    static void SetUpTestSuite() { InstallEngine(EngineRegistry::Instance()); }

    static fs::path Outbox()
    {
        return EngineRegistry::Instance().GetDataFolder() / "Mail" / "Outbox";
    }
    // Returns the new account's id, under which the throttle keeps its rules. The checks are
    // EXPECT because gtest's ASSERT macros need a function returning void.
    static std::string AddAccount(const std::string& host)
    {
        SendDaemon::CSendDaemon& sendDaemon = GetRegistrySendDaemon(EngineRegistry::Instance());
        std::string id;
        EXPECT_TRUE(sendDaemon.AddAccount(id));
        EXPECT_TRUE(sendDaemon.SetAccountValue(id, "HostName", host));
        return id;
    }
    static JobDaemon::DeliveryThrottle& Throttle()
    {
        return JobDaemon::GetJobManager(EngineRegistry::Instance()).GetDeliveryThrottle();
    }
};

// Two accounts name the server exactly as the archive does and a third differs only in case, which
// shows that a limit goes to each exact match and to nothing else.
TEST_F(Step6, LimitsBecomeRulesOfTheAccountsOnThatServerWithTheLastHourCarried)
{
    std::string first = AddAccount("smtp.a.test");
    std::string second = AddAccount("smtp.a.test");
    std::string otherCase = AddAccount("SMTP.A.TEST");
    testsupport::WriteFileBytes(Outbox() / "checker.cfg", ParseHex(twoLimitsVersion5));
    {
        DispatchLog log(Outbox() / "DispatchLog.db3");
        log.Execute("INSERT INTO servers (id, server_name) VALUES (1, 'smtp.a.test');");
        // Ten minutes ago lies well inside the last hour, so this one dispatch has to be charged
        // against the new rules.
        log.Execute("INSERT INTO dispatches (server_id, dispatched_at) VALUES (1, "
                    "DATETIME('now', 'localtime', '-10 minutes'));");
        // The log is closed before the step runs, because the step reads this file and must have
        // removed it by the end.
        log.CloseAllConnections();
    }
    ProgressRecorder progress;

    UpgradeSchemaFrom6To7(progress);

    for (const std::string& id : {first, second}) {
        std::vector<JobDaemon::ThrottleRule> rules = Throttle().GetRules(id);
        ASSERT_EQ(rules.size(), 1u);
        EXPECT_EQ(rules[0].GetMaxDeliveryCount(), 100);
        // The old period of 2 is in hours and the rule's time unit in minutes, hence 120.
        EXPECT_EQ(rules[0].GetTimeUnitMinutes(), 120);
        // Asking for 1000 makes the rule the bound: 100 allowed less the 1 carried over gives 99.
        // Both accounts are charged with the same old dispatch.
        EXPECT_EQ(Throttle().GetAllowedCount(id, 1000, 0), 99) << "one delivery carried over";
    }
    EXPECT_TRUE(Throttle().GetRules(otherCase).empty());
    // A conversion that succeeds adds no note beyond the version change notes.
    EXPECT_EQ(progress.notes, std::vector<std::string>{VersionChangeNotes()});
    EXPECT_FALSE(fs::exists(Outbox() / "checker.cfg"));
    EXPECT_FALSE(fs::exists(Outbox() / "DispatchLog.db3"));
    EXPECT_EQ(GetSettingInt(Settings::Schema::Version), 7);
}

TEST_F(Step6, AnUnreadableLimitsFileIsKeptWithANote)
{
    testsupport::WriteFileBytes(Outbox() / "checker.cfg", "\x13\x07 not an archive");
    // Puts the version back to 6, since an earlier test in the same process leaves it at 7 and the
    // last check would then pass without the step doing anything.
    SetSettingInt(6, Settings::Schema::Version);
    ProgressRecorder progress;

    UpgradeSchemaFrom6To7(progress);

    ASSERT_EQ(progress.notes.size(), 2u);
    // The second note has to name the file, so that the user can find what was not converted.
    EXPECT_NE(progress.notes[1].find("checker.cfg"), std::string::npos);
    EXPECT_TRUE(fs::exists(Outbox() / "checker.cfg"));
    // The version still moves on: an unreadable limits file does not stop the upgrade.
    EXPECT_EQ(GetSettingInt(Settings::Schema::Version), 7);
}

} // namespace
