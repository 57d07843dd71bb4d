/*
 * Keeps one dispatcher, one configuration and the opened queue folders for each outbox account,
 * and routes every call to them by account id. The tables live under `accountsMutex_`, which is
 * not recursive: methods copy a shared pointer or a list of ids out under the lock, release it,
 * and only then call a dispatcher or another method that locks. Initialize has to come first,
 * since the account list, the folder and the server configuration are empty until then. Messages
 * go in through AccountQueue, Dispatch gives every dispatcher a step, and the results come back
 * through the Dispatcher_On... methods, which pass them to the registered handlers under a lock of
 * their own.
 */
#include "senddaemon/SendDaemon.h"

#include "senddaemon/BatchFolder.h"
#include "senddaemon/Configuration.h"
#include "senddaemon/ConfigurationKeys.h"
#include "senddaemon/Dispatcher.h"
#include "senddaemon/OutboxFolders.h"
#include "senddaemon/QueueChanges.h"
#include "senddaemon/SendDaemonEvents.h"
#include "senddaemon/SenderLog.h"
#include "utility/text/AsciiCase.h"
#include "utility/files/FileStatus.h"
#include "utility/files/Folders.h"
#include "utility/runtime/LastError.h"
#include "utility/files/PathText.h"
#include "utility/process/WaitPump.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace SendDaemon {

// Ids that differ only in case are equivalent here: for "Abc" and "aBC" neither is less than the
// other, so they share one map entry. It must stay a strict less-than, as std::map requires.
bool CSendDaemon::NoCaseLess::operator()(const std::string& first, const std::string& second) const
{
    return ToLowerAscii(first) < ToLowerAscii(second);
}

CSendDaemon::~CSendDaemon()
{
    // The dispatchers hold `this` as the receiver of their results, so they are stopped while the
    // members those results use still exist.
    Uninitialize();
}

// Lifecycle.

bool CSendDaemon::Initialize(const fs::path& outboxFolder)
{
    // A second Initialize starts from empty tables. Called before the lock below is taken, because
    // Uninitialize locks the same mutex itself.
    Uninitialize();
    bool ready = CallEx("SendDaemon::CSendDaemon::Initialize", [&] {
        // Held only to the end of the lambda: LoadAccounts locks again, and a std::mutex locked
        // twice by one thread would hang.
        std::lock_guard lock(accountsMutex_);
        folder_ = outboxFolder;
        MakeDir(outboxFolder);
        accounts_.Load(outboxFolder);
        serverConfiguration_ = std::make_shared<CConfiguration>(
            CombinePath(outboxFolder, fs::path(kServerConfigurationName)));
    });
    if (!ready || !LoadAccounts())
        return false;
    // Comes after LoadAccounts because the value is written through the configurations that it
    // puts in the table. It brings an account whose own configuration holds another number, say
    // 20, back to 1.
    if (IsNortonConflictFixOn())
        ApplyOneMessagePerConnectionToAll();
    return true;
}

void CSendDaemon::Uninitialize()
{
    // Runs before the lock is taken, since IsBusy locks for each snapshot it makes.
    WaitWhileBusy();
    std::vector<std::shared_ptr<CDispatcher>> dispatchers;
    {
        std::lock_guard lock(accountsMutex_);
        // Moving leaves null pointers in the map; the clear below removes them under the same
        // lock, so no other thread meets one.
        for (auto& [id, dispatcher] : dispatchers_)
            dispatchers.push_back(std::move(dispatcher));
        dispatchers_.clear();
        configurations_.clear();
        queues_.clear();
        priorityQueues_.clear();
        serverConfiguration_.reset();
        accounts_.Clear();
        folder_.clear();
    }
    // Stopped without the lock: a sender thread may be inside a result handler that calls back for
    // an account value, and waiting for that thread while holding the mutex it wants would never
    // end.
    for (const auto& dispatcher : dispatchers)
        dispatcher->StopAndWait(-1);
    // Reset last, so that a message reported sent while the dispatchers stop is not counted in the
    // next run.
    sentCount_ = 0;
}

bool CSendDaemon::GetFolder(fs::path& folder) const
{
    std::lock_guard lock(accountsMutex_);
    // The folder is looked for on disk at each call, so one deleted since Initialize gives false
    // too; `folder` is then left as it was.
    if (folder_.empty() || !DirectoryExists(folder_)) {
        SetLastErrorText(InternalErrorText());
        return false;
    }
    folder = folder_;
    return true;
}

bool CSendDaemon::LoadAccounts()
{
    // The ids are gathered first and the accounts added after the lock is released, because
    // AddAccountFolder locks for itself.
    std::vector<std::string> ids;
    {
        std::lock_guard lock(accountsMutex_);
        for (int index = 0; index < accounts_.GetCount(); ++index) {
            fs::path folder = accounts_.GetAt(index);
            // An account whose folder cannot be made is passed over; only a failure in
            // AddAccountFolder below ends the loading.
            if (MakeDirEx(folder))
                ids.push_back(GetFileName(folder).string());
        }
    }
    for (const std::string& id : ids) {
        if (!AddAccountFolder(id))
            return false;
    }
    return true;
}

// Accounts.

bool CSendDaemon::AddAccountFolder(const std::string& accountId)
{
    fs::path path;
    {
        std::lock_guard lock(accountsMutex_);
        path = CombinePath(folder_, fs::path(accountId));
    }
    if (!MakeDirEx(path))
        return false;
    // The account's earlier dispatcher is stopped before a new one starts on the same folder, so
    // two never work on it at once. This also drops the kept queue folders, which AccountQueue
    // opens again when needed.
    RemoveAccountEntries(accountId);
    // The id has to be in the account list by now, which is why CreateAccount and RegisterAccount
    // add it there before they call this method.
    if (FindListedFolder(accountId).empty()) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    // One object is shared by the dispatcher and the table, so SetAccountValue writes to the very
    // configuration the dispatcher was given.
    auto configuration = std::make_shared<CConfiguration>(
        CombinePath(path, fs::path(kAccountConfigurationName)));
    auto dispatcher = std::make_shared<CDispatcher>();
    // Without this, a message left by an earlier call could be given as the reason of a failure
    // that set none.
    ClearLastErrorMessage();
    if (!dispatcher->Initialize(accountId, path, configuration, this)) {
        std::string reason = HasLastErrorMessage() ? GetLastErrorMessage() : "Unknown error";
        SetLastErrorText("Error creating dispatcher for account \"" + path.string() + "\": " + reason);
        return false;
    }
    // Both entries are stored under one lock and only after the dispatcher has initialised, so a
    // failed account leaves neither of them behind.
    std::lock_guard lock(accountsMutex_);
    configurations_[accountId] = std::move(configuration);
    dispatchers_[accountId] = std::move(dispatcher);
    return true;
}

bool CSendDaemon::AddAccount(std::string& accountId)
{
    bool added = accountId.empty() ? CreateAccount(accountId) : RegisterAccount(accountId);
    // The last error stays set for the caller; a failure that left no message is not logged.
    if (!added && HasLastErrorMessage())
        LogSenderMessage(SenderLogError, GetLastErrorMessage());
    return added;
}

bool CSendDaemon::CreateAccount(std::string& accountId)
{
    fs::path folder;
    {
        std::lock_guard lock(accountsMutex_);
        if (!accounts_.Create(folder))
            return false;
    }
    // Set before the dispatcher is made, so the caller has the new id even when AddAccountFolder
    // fails.
    accountId = GetFileName(folder).string();
    return AddAccountFolder(accountId);
}

bool CSendDaemon::RegisterAccount(const std::string& accountId)
{
    {
        std::lock_guard lock(accountsMutex_);
        // An empty folder means Initialize has not run, or Uninitialize has run since.
        if (folder_.empty()) {
            SetLastErrorText(InternalErrorText());
            return false;
        }
        fs::path folder = CombinePath(folder_, fs::path(accountId));
        int index = -1;
        if (accounts_.FindIndex(folder, index))
            return true; // registered already: nothing changes
        // Listed before AddAccountFolder, which refuses an id that is not in the list.
        if (!accounts_.Add(folder))
            return false;
    }
    return AddAccountFolder(accountId);
}

bool CSendDaemon::RemoveAccountEntries(const std::string& accountId)
{
    std::shared_ptr<CDispatcher> dispatcher;
    bool found = false;
    {
        std::lock_guard lock(accountsMutex_);
        if (auto entry = dispatchers_.find(accountId); entry != dispatchers_.end()) {
            // The local pointer keeps the dispatcher alive after its entry is gone, so it can be
            // stopped once the lock is released.
            dispatcher = std::move(entry->second);
            dispatchers_.erase(entry);
            found = true;
        }
        // The erase stands first so that it always runs. With `found ||` in front, an account
        // whose dispatcher was just found would keep its configuration.
        found = configurations_.erase(accountId) > 0 || found;
        queues_.erase(accountId);
        priorityQueues_.erase(accountId);
    }
    // Outside the lock: the senders may take a while to finish what they are doing.
    if (dispatcher)
        dispatcher->StopAndWait(-1);
    return found;
}

bool CSendDaemon::RemoveAccount(const std::string& accountId)
{
    // From now on the account's dispatcher refuses to dispatch.
    SetAccountValue(accountId, Keys::BeingUnregistered, "True");
    // Missing entries only set the last error: the folder is removed all the same, and that
    // removal alone decides the result. The senders have stopped by then, so none is working in
    // the folder as it goes.
    if (!RemoveAccountEntries(accountId))
        SetLastErrorText(InternalErrorText());
    std::lock_guard lock(accountsMutex_);
    fs::path folder = CombinePath(folder_, fs::path(accountId));
    // The folder goes with its count files: one made again under the same name gets new ones.
    CQueueChanges::Forget(folder);
    CQueueChanges::Forget(CombinePath(folder, fs::path(kPriorityFolderName)));
    return accounts_.Remove(folder);
}

// The ids come from the account list and not from the dispatcher table, so an account whose
// dispatcher could not be made is included.
bool CSendDaemon::GetAccountIds(std::vector<std::string>& accountIds) const
{
    std::lock_guard lock(accountsMutex_);
    accountIds.clear();
    for (int index = 0; index < accounts_.GetCount(); ++index)
        accountIds.push_back(GetFileName(accounts_.GetAt(index)).string());
    return true;
}

fs::path CSendDaemon::FindListedFolder(const std::string& accountId) const
{
    std::lock_guard lock(accountsMutex_);
    if (folder_.empty())
        return {};
    fs::path listed;
    accounts_.Find(CombinePath(folder_, fs::path(accountId)), listed);
    return listed;
}

bool CSendDaemon::GetAccountFolder(const std::string& accountId, fs::path& folder) const
{
    std::lock_guard lock(accountsMutex_);
    fs::path wanted = CombinePath(folder_, fs::path(accountId));
    for (int index = 0; index < accounts_.GetCount(); ++index) {
        // Whole paths are compared exactly, so case counts here, unlike in the account tables: for
        // a listed "abc" the id "ABC" gives false.
        if (accounts_.GetAt(index) == wanted) {
            folder = wanted;
            return true;
        }
    }
    return false;
}

// The shared pointer keeps the configuration usable by the caller even if the account is removed
// meanwhile.
std::shared_ptr<CConfiguration> CSendDaemon::FindConfiguration(const std::string& accountId) const
{
    std::lock_guard lock(accountsMutex_);
    auto entry = configurations_.find(accountId);
    return entry == configurations_.end() ? nullptr : entry->second;
}

bool CSendDaemon::GetAccountValue(const std::string& accountId, std::string_view key,
                                  std::string& value) const
{
    std::shared_ptr<CConfiguration> configuration = FindConfiguration(accountId);
    if (!configuration) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    return configuration->GetValue(key, value);
}

bool CSendDaemon::SetAccountValue(const std::string& accountId, std::string_view key,
                                  std::string_view value)
{
    std::shared_ptr<CConfiguration> configuration = FindConfiguration(accountId);
    if (!configuration) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    // The caller's number is replaced without an error: with the fix on, "20" is stored as "1" and
    // the result is that of storing "1".
    if (key == Keys::MaxMessagesPerConnection && IsNortonConflictFixOn())
        value = "1";
    return configuration->SetValue(key, value);
}

std::shared_ptr<CConfiguration> CSendDaemon::GetServerConfiguration() const
{
    std::lock_guard lock(accountsMutex_);
    // Null again after Uninitialize, which drops the configuration.
    if (!serverConfiguration_)
        SetLastErrorText(InternalErrorText()); // not initialised
    return serverConfiguration_;
}

bool CSendDaemon::GetServerValue(std::string_view key, std::string& value) const
{
    std::shared_ptr<CConfiguration> server = GetServerConfiguration();
    return server && server->GetValue(key, value);
}

bool CSendDaemon::SetServerValue(std::string_view key, std::string_view value)
{
    std::shared_ptr<CConfiguration> server = GetServerConfiguration();
    if (!server)
        return false;
    // The accounts are set before the flag is stored. Storing any other value later turns the fix
    // off but leaves the accounts at 1, as their earlier numbers are not kept.
    if (key == Keys::NortonConflictFix && value == "True")
        ApplyOneMessagePerConnectionToAll();
    return server->SetValue(key, value);
}

bool CSendDaemon::IsNortonConflictFixOn() const
{
    std::string value;
    // A missing key, another spelling such as "true" or a daemon not initialised all count as off.
    return GetServerValue(Keys::NortonConflictFix, value) && value == "True";
}

void CSendDaemon::ApplyOneMessagePerConnectionToAll()
{
    std::vector<std::string> ids;
    GetAccountIds(ids);
    // Works on a copy of the ids, as SetAccountValue locks for each one. An account without a
    // configuration fails alone and the rest are still set.
    for (const std::string& id : ids)
        SetAccountValue(id, Keys::MaxMessagesPerConnection, "1");
}

// Queueing.

std::shared_ptr<CBatchFolder> CSendDaemon::AccountQueue(const std::string& accountId, bool priority)
{
    fs::path account = FindListedFolder(accountId);
    if (account.empty()) {
        SetLastErrorText("The outgoing account \"" + accountId + "\" is not registered.");
        return nullptr;
    }
    std::lock_guard lock(accountsMutex_);
    // A reference into the map, where a first use creates a null entry. If the folder cannot be
    // opened the entry stays null, so the next call tries again.
    auto& kept = (priority ? priorityQueues_ : queues_)[accountId];
    if (!kept) {
        auto folder = std::make_shared<CBatchFolder>();
        if (!(priority ? GetPriorityFolder : GetAccountBatchFolder)(account, *folder))
            return nullptr;
        kept = std::move(folder);
    }
    return kept;
}

bool CSendDaemon::QueueMessage(const std::string& accountId, std::string_view text, MoveSync sync)
{
    std::shared_ptr<CBatchFolder> queue = AccountQueue(accountId, false);
    fs::path file;
    // For an unlisted account the error text is the one AccountQueue left. The path of the saved
    // file is not passed on.
    return queue && queue->SaveMessage(text, file, sync);
}

bool CSendDaemon::QueuePriorityMessage(const std::string& accountId, std::string_view text,
                                       MoveSync sync)
{
    std::shared_ptr<CBatchFolder> priority = AccountQueue(accountId, true);
    fs::path file;
    return priority && priority->SaveMessage(text, file, sync);
}

bool CSendDaemon::QueueMessageFile(const std::string& accountId, const fs::path& folder, bool move)
{
    std::shared_ptr<CBatchFolder> queue = AccountQueue(accountId, false);
    return queue && queue->AddMessagesFromFolder(folder, move, true);
}

// Dispatching.

std::vector<std::shared_ptr<CDispatcher>> CSendDaemon::SnapshotDispatchers() const
{
    // The copied pointers keep each dispatcher alive through the caller's loop even if its account
    // is removed; an account added meanwhile is first seen in the next snapshot.
    std::lock_guard lock(accountsMutex_);
    std::vector<std::shared_ptr<CDispatcher>> dispatchers;
    for (const auto& [id, dispatcher] : dispatchers_)
        dispatchers.push_back(dispatcher);
    return dispatchers;
}

bool CSendDaemon::DispatchAll()
{
    bool any = false;
    for (const auto& dispatcher : SnapshotDispatchers()) {
        if (!dispatcher) {
            LogSenderMessage(SenderLogError, InternalErrorText());
            continue;
        }
        any = dispatcher->Dispatch() || any; // every dispatcher gets its step
    }
    // Set after every pass, also one that did something, so it replaces any error a step left; the
    // return value is what tells the two apart.
    SetLastErrorText("Nothing to dispatch");
    return any;
}

bool CSendDaemon::Dispatch()
{
    return DispatchAll();
}

bool CSendDaemon::DispatchUntilIdle(bool wait)
{
    bool any = false;
    // Ends at the first pass in which no account did anything: if three passes find work, a fourth
    // is made and the result is true. Senders may still be busy then, which is what `wait` is for.
    while (DispatchAll()) {
        any = true;
        RunWaitPump();
    }
    if (wait)
        WaitWhileBusy();
    return any;
}

bool CSendDaemon::IsBusy()
{
    for (const auto& dispatcher : SnapshotDispatchers()) {
        // Pumped once for each dispatcher asked, so a long list of accounts does not hold up the
        // caller's pump.
        RunWaitPump();
        if (dispatcher && dispatcher->IsBusy())
            return true;
    }
    return false;
}

void CSendDaemon::WaitWhileBusy()
{
    while (IsBusy()) {
        RunWaitPump();
        // Polls about every millisecond instead of spinning on a core. There is no time limit: it
        // returns only when a whole pass finds no busy dispatcher.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void CSendDaemon::CancelSending()
{
    // The dispatchers stay in the tables, unlike in Uninitialize, so a later Dispatch still
    // reaches them.
    for (const auto& dispatcher : SnapshotDispatchers()) {
        if (dispatcher)
            dispatcher->CancelSending();
    }
}

bool CSendDaemon::GetSentCount(int& count) const
{
    count = sentCount_;
    return true;
}

// Handlers.

std::shared_ptr<const CSendDaemon::Handlers> CSendDaemon::SnapshotHandlers() const
{
    std::lock_guard lock(handlersMutex_);
    return handlers_;
}

bool CSendDaemon::AddEventHandler(ISendDaemon_SendMessageEvents* handler)
{
    std::lock_guard lock(handlersMutex_);
    if (handler == nullptr || std::find(handlers_->begin(), handlers_->end(), handler) != handlers_->end()) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    // A published list is never changed in place: the copy gets the new handler and then takes its
    // place, so [A] stays [A] while [A, B] becomes current. Results reach handlers in the order
    // they were added.
    auto handlers = std::make_shared<Handlers>(*handlers_);
    handlers->push_back(handler);
    handlers_ = std::move(handlers);
    return true;
}

bool CSendDaemon::RemoveEventHandler(ISendDaemon_SendMessageEvents* handler)
{
    std::lock_guard lock(handlersMutex_);
    auto handlers = std::make_shared<Handlers>(*handlers_);
    auto found = std::find(handlers->begin(), handlers->end(), handler);
    if (found == handlers->end()) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    // The list holds bare pointers: removing a handler does not delete it, and its owner stays
    // responsible for it.
    handlers->erase(found);
    handlers_ = std::move(handlers);
    return true;
}

void CSendDaemon::Dispatcher_OnSendComplete(const std::string& accountId, const std::string& file,
                                            const std::string& sender, const std::string& recipients)
{
    // Raised before the handlers run, so one that asks for the sent count finds this message in
    // it. It is atomic because several sender threads report at once.
    ++sentCount_;
    for (ISendDaemon_SendMessageEvents* handler : *SnapshotHandlers())
        handler->SendDaemon_OnSendComplete(accountId, file, sender, recipients);
}

void CSendDaemon::Dispatcher_OnSendError(const std::string& accountId, const std::string& file,
                                         const std::string& sender, const std::string& recipients,
                                         const std::string& error)
{
    // Failures leave the sent count alone; only completed sends raise it.
    for (ISendDaemon_SendMessageEvents* handler : *SnapshotHandlers())
        handler->SendDaemon_OnSendError(accountId, file, sender, recipients, error);
}

void CSendDaemon::Dispatcher_OnThreadStart()
{
    for (ISendDaemon_SendMessageEvents* handler : *SnapshotHandlers())
        handler->SendDaemon_OnThreadStart();
}

void CSendDaemon::Dispatcher_OnThreadExit()
{
    for (ISendDaemon_SendMessageEvents* handler : *SnapshotHandlers())
        handler->SendDaemon_OnThreadExit();
}

} // namespace SendDaemon
