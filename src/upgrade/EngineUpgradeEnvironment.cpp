#include "upgrade/EngineUpgradeEnvironment.h"

#include "datalayer/BuiltInRuleSets.h"
#include "datalayer/CMailingList.h"
#include "engine/EngineRegistry.h"
#include "engine/EngineStore.h"
#include "jobdaemon/JobMapperSchema.h"
#include "jobdaemon/JobStore.h"
#include "receivedaemon/AccountMapperMigration.h"
#include "sqlite3x/SqliteDatabase.h"
#include "upgrade/CMember.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <cstdio>

namespace Upgrade {

namespace {

std::filesystem::path DataFile(const char* name)
{
    return EngineRegistry::Instance().GetDataFolder() / name;
}

bool DatabasesCurrent()
{
    SqliteDatabase jobs(DataFile("jobs.db3"));
    if (!JobDaemon::JobMapperSchema(jobs.GetConnection()).IsCurrent())
        return false;
    SqliteDatabase incoming(DataFile("incoming.db3"));
    return ReceiveDaemon::Implementation::AccountMapperMigration(incoming.GetConnection())
        .IsCurrent();
}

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

// Opening a table array brings its file to the current column layout.
void OpenListTables(DataLayer::CMailingList& list, const std::filesystem::path& listsFolder)
{
    DataLayer::CRules rules = list.GetRules();
    (void)list.GetCustomFields();
    (void)list.GetFollowUps();
    (void)list.GetActions();
    DataLayer::EnsureBuiltInRules(list);
    char name[32];
    std::snprintf(name, sizeof name, "%u.MBR", static_cast<unsigned>(list.GetId()));
    CMembers members(listsFolder / name, false);
}

void PerListPass(ProgressHandler& progress)
{
    DataLayer::CMailingLists& lists = EngineRegistry::Instance().GetMailingLists();
    std::filesystem::path listsFolder = lists.GetTable()->GetFilePath().parent_path();
    for (int i = 0; i < lists.GetCount(); ++i) {
        DataLayer::CMailingList list = lists.GetAt(i);
        if (!list.IsDeleted())
            OpenListTables(list, listsFolder);
        progress.Step();
    }
}

} // namespace

UpgradeEnvironment MakeEngineUpgradeEnvironment()
{
    UpgradeEnvironment environment;
    environment.dataFolder = EngineRegistry::Instance().GetDataFolder();
    environment.readSchema = [] { return GetSettingInt(Settings::Schema::Version); };
    environment.databasesCurrent = DatabasesCurrent;
    environment.upgradeDatabases = UpgradeDatabases;
    environment.perListPass = PerListPass;
    return environment;
}

} // namespace Upgrade
