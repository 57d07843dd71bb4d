#include "enginethreads/SendDaemonStore.h"

#include "engine/EngineRegistry.h"
#include "senddaemon/BatchFolder.h"
#include "senddaemon/OutboxFolders.h"
#include "utility/runtime/LastError.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The ".eml" files of one folder, in name order; false when it cannot be read.
bool VisitMessageFiles(const fs::path& folder, const IOutgoingTransport::FileVisitor& visitor)
{
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".eml")
            files.push_back(it->path());
    if (error) {
        SetLastErrorText("The folder " + folder.string() + " cannot be read: " + error.message());
        return false;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
        visitor(file);
    return true;
}

bool VisitBatches(const SendDaemon::CBatchFolder& folder,
                  const IOutgoingTransport::FileVisitor& visitor)
{
    for (const std::string& batch : folder.GetBatchNames())
        if (!VisitMessageFiles(folder.GetBatchPath(batch), visitor))
            return false;
    return true;
}

} // namespace

SendDaemonStore::SendDaemonStore(fs::path outboxFolder) : outboxFolder_(std::move(outboxFolder)) {}

SendDaemonStore::~SendDaemonStore()
{
    // The senders end first, so that none reports to the handler list while it changes.
    daemon_.Uninitialize();
    daemon_.RemoveEventHandler(this);
}

void SendDaemonStore::Start()
{
    if (!daemon_.Initialize(outboxFolder_))
        throw std::runtime_error("The outbox cannot be opened: " + GetLastErrorMessage());
    daemon_.AddEventHandler(this);
}

void SendDaemonStore::Close()
{
    // The senders end first, so that none reports to the handler list while it changes.
    daemon_.Uninitialize();
    daemon_.RemoveEventHandler(this);
}

void SendDaemonStore::Reopen()
{
    Start();
}

bool SendDaemonStore::GetAccountIds(std::vector<std::string>& ids)
{
    return daemon_.GetAccountIds(ids);
}

// Every message the engine queues is a job recipient's, and at its start the job store queues
// again each recipient whose message no outbox holds; so a message's name that a system crash
// loses is made good there, and the outbox folder is not synced for every message. The content
// is synced either way: a message file is never found half written.
bool SendDaemonStore::QueueMessage(const std::string& accountId, const std::string& mimeText)
{
    return daemon_.QueueMessage(accountId, mimeText, SendDaemon::MoveSync::Unsynced);
}

bool SendDaemonStore::QueuePriorityMessage(const std::string& accountId, const std::string& mimeText)
{
    return daemon_.QueuePriorityMessage(accountId, mimeText, SendDaemon::MoveSync::Unsynced);
}

bool SendDaemonStore::GetQueuedMessageCount(const std::string& accountId, std::size_t& count)
{
    fs::path folder;
    return daemon_.GetAccountFolder(accountId, folder) &&
           SendDaemon::GetQueuedMessageCount(folder, count);
}

bool SendDaemonStore::ForEachQueuedMessageFile(const std::string& accountId,
                                               const FileVisitor& visitor)
{
    fs::path account;
    SendDaemon::CBatchFolder queue;
    SendDaemon::CBatchFolder inFlight;
    SendDaemon::CBatchFolder priority;
    if (!daemon_.GetAccountFolder(accountId, account) ||
        !SendDaemon::GetAccountBatchFolder(account, queue) ||
        !SendDaemon::GetQueueFolder(account, inFlight) ||
        !SendDaemon::GetPriorityFolder(account, priority))
        return false;
    return VisitBatches(queue, visitor) && VisitBatches(inFlight, visitor) &&
           VisitBatches(priority, visitor);
}

void SendDaemonStore::AddSendEventHandler(IOutgoingSendEvents& handler)
{
    std::lock_guard lock(handlersMutex_);
    handlers_.push_back(&handler);
}

void SendDaemonStore::RemoveSendEventHandler(IOutgoingSendEvents& handler)
{
    std::lock_guard lock(handlersMutex_);
    handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), &handler), handlers_.end());
}

std::vector<IOutgoingSendEvents*> SendDaemonStore::SnapshotHandlers()
{
    std::lock_guard lock(handlersMutex_);
    return handlers_;
}

void SendDaemonStore::SendDaemon_OnSendComplete(const std::string& accountId,
                                                const std::string& file, const std::string&,
                                                const std::string&)
{
    for (IOutgoingSendEvents* handler : SnapshotHandlers())
        handler->OnMessageSent(accountId, file);
}

void SendDaemonStore::SendDaemon_OnSendError(const std::string& accountId,
                                             const std::string& file, const std::string&,
                                             const std::string&, const std::string& error)
{
    for (IOutgoingSendEvents* handler : SnapshotHandlers())
        handler->OnMessageFailed(accountId, file, error);
}

void RegisterSendDaemonStore(EngineRegistry& registry)
{
    registry.RegisterStore(EngineStoreSlot::SendDaemon, [](EngineContext& context) {
        return std::make_unique<SendDaemonStore>(context.GetDataFolder() /
                                                 SendDaemon::kOutboxFolderName);
    });
}

SendDaemon::CSendDaemon& GetRegistrySendDaemon(EngineRegistry& registry)
{
    return registry.GetStore<SendDaemonStore>(EngineStoreSlot::SendDaemon).GetSendDaemon();
}
