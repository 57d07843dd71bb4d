/*
 * Builds the set of functions through which the upgrade driver reaches the application's real
 * data: the source check, the stored schema number, the two databases, the pass over the lists and
 * the conversion steps. The step at index n converts schema n to n + 1. Apart from the source
 * check, which carries its own copy of the folder, the functions ask the engine registry for the
 * data folder when they run.
 */
#include "upgrade/EngineUpgradeEnvironment.h"

#include "engine/EngineRegistry.h"
#include "engine/EngineStore.h"
#include "jobdaemon/JobMapperSchema.h"
#include "jobdaemon/JobStore.h"
#include "receivedaemon/AccountMapperMigration.h"
#include "sqlite3x/SqliteDatabase.h"
#include "upgrade/CMember.h"
#include "upgrade/CustomFieldValuesStep.h"
#include "upgrade/DispatchLimitsStep.h"
#include "upgrade/JobNameAndRuleSteps.h"
#include "upgrade/JobVariablesStep.h"
#include "upgrade/MemberStoreStep.h"
#include "upgrade/RecipientAndMemberSteps.h"
#include "upgrade/RuleAndIntervalSteps.h"
#include "upgrade/Schema0Step.h"
#include "upgrade/StepSupport.h"
#include "upgrade/UpgradeSourceCheck.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

namespace Upgrade {

namespace {

std::filesystem::path DataFile(const char* name)
{
    return EngineRegistry::Instance().GetDataFolder() / name;
}

// Stops at the first database that is out of date, so the incoming one is not opened when the jobs
// one already needs work.
bool DatabasesCurrent()
{
    SqliteDatabase jobs(DataFile("jobs.db3"));
    if (!JobDaemon::JobMapperSchema(jobs.GetConnection()).IsCurrent())
        return false;
    SqliteDatabase incoming(DataFile("incoming.db3"));
    return ReceiveDaemon::Implementation::AccountMapperMigration(incoming.GetConnection())
        .IsCurrent();
}

// Each database object lives in its own block, so it is gone before the registry reopens its
// stores. The snapshots are saved through the reopened job store and therefore come last.
void UpgradeDatabases()
{
    {
        SqliteDatabase jobs(DataFile("jobs.db3"));
        JobDaemon::JobMapperSchema(jobs.GetConnection()).Upgrade(-1);
    }
    {
        SqliteDatabase incoming(DataFile("incoming.db3"));
        ReceiveDaemon::Implementation::AccountMapperMigration(incoming.GetConnection()).Upgrade(-1);
    }
    EngineRegistry& registry = EngineRegistry::Instance();
    registry.ReopenStores();
    registry.GetStore<JobStore>(EngineStoreSlot::JobStore).SaveLiveReportSnapshots();
}

// Opening a table brings its file to the current column layout; the old member table is opened
// with its index and fields store for the same reason.
void PerListPass(ProgressHandler& progress)
{
    ForEachList(progress, [](DataLayer::CMailingList& list) {
        list.UpgradeCompanionFiles();
        CMembers members(OldMemberTablePath(list), false);
    });
}

} // namespace

UpgradeEnvironment MakeEngineUpgradeEnvironment()
{
    UpgradeEnvironment environment;
    environment.dataFolder = EngineRegistry::Instance().GetDataFolder();
    environment.checkSources = [folder = environment.dataFolder] { CheckUpgradeSources(folder); };
    environment.readSchema = [] { return GetSettingInt(Settings::Schema::Version); };
    environment.databasesCurrent = DatabasesCurrent;
    environment.upgradeDatabases = UpgradeDatabases;
    environment.perListPass = PerListPass;
    // The assignments below reach index 11, so currentSchema must be at least 12. A larger value
    // leaves the extra slots empty.
    environment.steps.resize(currentSchema);
    environment.steps[0] = UpgradeSchemaFrom0To1;
    // The passwords are blanked no earlier than step 1, because the account import in step 0 still
    // reads them from the lists. UpgradeSchemaFrom1To2 stores schema 2 at its end, after the
    // blanking.
    environment.steps[1] = [](ProgressHandler& progress) {
        BlankOldListPasswords();
        UpgradeSchemaFrom1To2(progress);
    };
    environment.steps[2] = UpgradeSchemaFrom2To3;
    environment.steps[3] = UpgradeSchemaFrom3To4;
    environment.steps[4] = UpgradeSchemaFrom4To5;
    environment.steps[5] = UpgradeSchemaFrom5To6;
    environment.steps[6] = UpgradeSchemaFrom6To7;
    environment.steps[7] = UpgradeSchemaFrom7To8;
    environment.steps[8] = UpgradeSchemaFrom8To9;
    environment.steps[9] = UpgradeSchemaFrom9To10;
    environment.steps[10] = UpgradeSchemaFrom10To11;
    environment.steps[11] = UpgradeSchemaFrom11To12;
    return environment;
}

// Has to run before anything creates "LISTS.CST" in a new folder, since that file's presence alone
// marks the folder as holding older data.
void MarkNewDataFolderCurrent()
{
    if (!std::filesystem::exists(DataFile("LISTS.CST")))
        SetSettingInt(currentSchema, Settings::Schema::Version);
}

} // namespace Upgrade
