/*
 * Runs one download pass over the stored incoming accounts. DownloadNewMail connects its handlers
 * to the manager's signals, then takes the account ids one by one; DownloadAccountMail loads each
 * account, asks the signals whether to go on, applies the current settings and receives. While
 * mail arrives, the handlers write the log, post the status, save optional copies and answer
 * cancel queries. Failures are logged per account, and the first one that is not a
 * ReceiveDaemon::Exception is raised after the loop.
 */
#include "receivedaemon/DownloadStage.h"

#include "receivedaemon/Exception.h"
#include "receivedaemon/IncomingAccountWalk.h"

#include "engine/RunFlags.h"
#include "engine/ServerStatus.h"
#include "utility/files/ReplaceFile.h"
#include "utility/files/TempNames.h"
#include "utility/log/Log.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using boost::signals2::scoped_connection;

namespace {

void LogMessageReceiving(const std::string& subject, const std::string& from,
                         const std::string& uid)
{
    WriteLog(LogLevel::Info, "Receiving message \"%s\" from \"%s\" (%s).\n", subject.c_str(),
             from.c_str(), uid.c_str());
    // Signal handlers run on the thread that raises the signal, so this holds up receiving by at
    // least 10 ms per message.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Returns the file's bytes unchanged, thanks to binary mode. An empty file gives an empty string,
// because the failed insertion marks `bytes` and not `in`, which is the stream checked.
std::string ReadWholeFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error(std::strerror(errno));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        throw std::runtime_error("read error");
    return std::move(bytes).str();
}

// The user's own copy; nothing of the program reads the folder back. The copy is written as a
// whole under the new name that was reserved for it, so a kill -9 leaves that name empty or
// complete (with perhaps the writer's temporary file beside it), never a part of the message;
// the inbox has the message either way.
void SaveIncomingCopy(const fs::path& received, const fs::path& dataFolder)
{
    const fs::path folder = dataFolder / "Received";
    try {
        fs::create_directories(folder);
        const fs::path copy = CreateTempFileName(folder, "eml");
        // A nonzero result is an error number; throwing it leads to the same log entry as a folder
        // or read failure.
        if (int error = ReplaceFileContents(copy, ReadWholeFile(received)))
            throw std::runtime_error(std::strerror(error));
    } catch (const std::exception& error) {
        // Receiving goes on: the copy is a convenience, the inbox holds the message.
        WriteLog(LogLevel::Error, "Error saving a copy of a received message in \"%s\": %s\n",
                 folder.c_str(), error.what());
    }
}

void OnMessageReceived(const fs::path& file, const fs::path& dataFolder)
{
    // Posted for each message, whether or not copies are saved.
    PostServerStatus(ServerStatus::MessageReceived, 0);
    if (GetSettingInt(Settings::Service::SaveIncoming) != 0)
        SaveIncomingCopy(file, dataFolder);
}

bool IsCancelRequested()
{
    // Each query costs at least a millisecond, so the receiver's polling rate affects its speed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return IsAborted();
}

bool LogAccountCheck(const std::string& displayName)
{
    WriteLog(LogLevel::Info, "Looking for new messages on the following account: \"%s\"\n",
             displayName.c_str());
    // DownloadAccountMail checks this answer before receiving. The log line above is written even
    // when the run is already aborted.
    return !IsAborted();
}

// The shortfall is tested first, so 2 found and 0 stored reports 2 failures rather than "No new
// messages". With 5 found and 3 stored, only the 2 failures are logged, not the 3 successes.
void LogRetrieveResult(int found, int retrieved)
{
    if (retrieved < found)
        WriteLog(LogLevel::Info, "Failed to retrieve %i message (s).\n", found - retrieved);
    else if (retrieved <= 0)
        WriteLog(LogLevel::Info, "No new messages on the server.\n");
    else
        WriteLog(LogLevel::Info, "Successfully retrieved %i message (s).\n", retrieved);
}

// The stage's handlers on the manager's signals, connected for the life of the object.
class DownloadHandlers {
public:
    // `lists` is captured by reference and must outlive this object; the data folder is copied
    // into its handler.
    DownloadHandlers(const DataLayer::CMailingLists& lists, IncomingMailManager& manager)
    {
        const fs::path dataFolder = manager.GetDataFolder();
        connections_[0] = manager.AccountFilter.connect(
            [&lists](std::int64_t accountId) { return IsAccountInUse(lists, accountId); });
        connections_[1] = manager.MessageReceiving.connect(
            [](std::int64_t, const std::string& subject, const std::string& from,
               const std::string&,
               const std::string& uid) { LogMessageReceiving(subject, from, uid); });
        connections_[2] =
            manager.MessageReceived.connect([dataFolder](const fs::path& file, const std::string&) {
                OnMessageReceived(file, dataFolder);
            });
        connections_[3] = manager.CancelQuery.connect(IsCancelRequested);
        connections_[4] = manager.AccountStarted.connect(LogAccountCheck);
        connections_[5] = manager.AccountFinished.connect(LogRetrieveResult);
    }

private:
    // Scoped connections disconnect when destroyed, also when an exception ends the pass. Without
    // that, handlers would pile up on the manager and each later pass would log every message
    // several times.
    scoped_connection connections_[6];
};

// Used while a failure is being reported, so a second failure in loading the account must not
// replace the first: it gives an empty name, as does a missing account.
std::string DisplayNameOf(IncomingMailManager& manager, std::int64_t accountId)
{
    try {
        std::unique_ptr<ReceiveDaemon::Account> account =
            manager.GetAccountMapper().LoadAccount(accountId);
        return account ? account->GetDisplayName() : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

void LogAccountFailure(IncomingMailManager& manager, std::int64_t accountId, const char* text)
{
    WriteLog(LogLevel::Error, "Error downloading mail from incoming mail account \"%s\": %s\n",
             DisplayNameOf(manager, accountId).c_str(), text);
}

// One account; a failure of its server is logged and passed over, any other failure logged and
// handed back to be raised once the other accounts are done.
std::exception_ptr DownloadAccountMailLogged(IncomingMailManager& manager, std::int64_t accountId)
{
    try {
        DownloadAccountMail(manager, accountId);
    } catch (const ReceiveDaemon::Exception& error) {
        // The id was attached by DownloadAccountMail, which rethrows these exceptions with it.
        LogAccountFailure(manager, error.GetAccountId(), error.what());
    } catch (const std::exception& error) {
        LogAccountFailure(manager, accountId, error.what());
        // Keeps the exception alive beyond this handler, with its original type, for the caller to
        // rethrow.
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

void DownloadAccountMail(IncomingMailManager& manager, std::int64_t accountId)
{
    try {
        std::unique_ptr<ReceiveDaemon::Account> account =
            manager.GetAccountMapper().LoadAccount(accountId);
        // Evaluated from left to right: an account deleted since the ids were listed is dropped
        // without asking the signals, and a filtered one is never announced as started.
        if (!account || !manager.AccountFilter(accountId) ||
            !manager.AccountStarted(account->GetDisplayName()))
            return;
        // Settings are read again for each account and must be applied before Receive.
        account->SetMaxMessageSize(GetSettingInt(Settings::Service::MaxIncomingMsgSizeKb));
        account->SetTrace(GetSettingInt(Settings::Execution::DebugMode) != 0,
                          manager.GetDataFolder());
        IncomingMailManager::ProgressHandler handler(manager);
        const ReceiveDaemon::ReceiveResult result = account->Receive(&handler);
        // Reached only when Receive returns; if it throws, no result line is logged for the
        // account.
        manager.AccountFinished(result.newCount, result.storedCount);
    } catch (const ReceiveDaemon::Exception& error) {
        // The new exception carries over just the text and adds the account id, which the logging
        // caller needs to name the account.
        throw ReceiveDaemon::Exception(error.what(), accountId);
    }
}

bool DownloadNewMail(const DataLayer::CMailingLists& lists, IncomingMailManager& manager)
{
    try {
        DownloadHandlers handlers(lists, manager);
        std::exception_ptr firstFailure;
        for (std::int64_t accountId : manager.GetAccountMapper().GetAccountIds()) {
            std::exception_ptr failure = DownloadAccountMailLogged(manager, accountId);
            // Later failures are logged but not kept. If accounts 2 and 3 of three both fail this
            // way, all three are tried and the failure of 2 is raised.
            if (!firstFailure)
                firstFailure = failure;
        }
        if (firstFailure)
            std::rethrow_exception(firstFailure);
    } catch (const CZqkException&) {
        // Passed on unchanged, while the handler below hands over only the text of other
        // exceptions.
        throw;
    } catch (const std::exception& error) {
        ThrowZqkException(error.what());
    }
    // False tells the caller that the run was aborted; server failures that were merely logged do
    // not change the result.
    return !IsAborted();
}
