/*
 * Walks the incoming accounts, lets each one in use delete its processed messages, and reports the
 * outcome to the log and as a server status. The stop flag is read before each account in use and
 * once more after the walk. An error stays with the account that raised it, whereas a stop seen
 * before an account ends the stage.
 */
#include "receivedaemon/RemoveStage.h"

#include "receivedaemon/IncomingAccountWalk.h"

#include "engine/RunFlags.h"
#include "engine/ServerStatus.h"
#include "utility/log/Log.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <exception>
#include <filesystem>
#include <string>

namespace {

void RemoveAccountProcessedMessages(const DataLayer::CMailingLists& lists, std::int64_t accountId,
                                    ReceiveDaemon::Account& account,
                                    const std::filesystem::path& dataFolder)
{
    if (!IsAccountInUse(lists, accountId))
        return;
    // Stands before the try block so that the exception leaves the stage; inside it, the handler
    // for std::exception could log it as this account's error.
    if (IsAborted())
        ThrowZqkException("User cancel");
    const std::string name = account.GetDisplayName();
    try {
        account.SetTrace(GetSettingInt(Settings::Execution::DebugMode) != 0, dataFolder);
        const int deleted = account.DeleteProcessedMessages();
        if (deleted < 1)
            WriteLog(LogLevel::Info, "Nothing to delete from this incoming mail account: \"%s\".\n",
                     name.c_str());
        else
            WriteLog(LogLevel::Info,
                     "Deleted %i message(s) from this incoming mail account: \"%s\".\n", deleted,
                     name.c_str());
        // Reached with a count of zero too, but not when the deletion throws.
        PostServerStatus(ServerStatus::MessagesDeleted, deleted);
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Error,
                 "Error deleting message(s) from incoming mail account \"%s\": %s\n", name.c_str(),
                 error.what());
    }
}

} // namespace

bool RemoveProcessedMessages(const DataLayer::CMailingLists& lists, IncomingMailManager& manager)
{
    ForEachIncomingAccount(
        manager.GetAccountMapper(), [&](std::int64_t accountId, ReceiveDaemon::Account& account) {
            RemoveAccountProcessedMessages(lists, accountId, account, manager.GetDataFolder());
        });
    // A stop that arrives while the last account is being cleaned shows only in this result.
    return !IsAborted();
}
