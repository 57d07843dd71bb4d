/*
 * Connects the code that receives mail and applies rules with whoever listens to it.
 * ProgressHandler turns each callback into a signal of the manager, and for cancelling it carries
 * the handlers' combined answer back to the caller. The manager also owns the account store, whose
 * connections it closes and reopens on request. The functions at the end register a builder for
 * the manager in the engine's registry and fetch the instance from there.
 */
#include "receivedaemon/IncomingMailManager.h"

#include <memory>
#include <utility>

void IncomingMailManager::ProgressHandler::OnMessageHeaders(std::int64_t accountId,
                                                            const std::string& subject,
                                                            const std::string& from,
                                                            const std::string& to,
                                                            const std::string& uid)
{
    manager_.MessageReceiving(accountId, subject, from, to, uid);
}

void IncomingMailManager::ProgressHandler::OnMessageDownloaded(const std::filesystem::path& file,
                                                               const std::string& uid)
{
    manager_.MessageReceived(file, uid);
}

// The combiner answers false without handlers in the same call that asks them, so a handler
// disconnected meanwhile cannot turn the answer into a cancel.
bool IncomingMailManager::ProgressHandler::IsCancelled()
{
    return manager_.CancelQuery();
}

void IncomingMailManager::ProgressHandler::OnMessageProcessed(
    std::int64_t accountId, const std::vector<std::string>& actions, const std::string& uid)
{
    manager_.MessageProcessed(accountId, actions, uid);
}

IncomingMailManager::IncomingMailManager(
    const std::filesystem::path& dataFolder,
    ReceiveDaemon::Implementation::AccountMapper::AccountFactory factory)
    : dataFolder_(dataFolder), accounts_(dataFolder, std::move(factory))
{
}

IncomingMailManager::~IncomingMailManager() = default;

std::string IncomingMailManager::GetAccountAddress(std::int64_t accountId)
{
    // Loads the whole account, because the address may be computed by the account's type rather
    // than stored, as GmailAccount does.
    std::unique_ptr<ReceiveDaemon::Account> account = accounts_.LoadAccount(accountId);
    return account ? account->GetEmailAddress() : std::string();
}

void IncomingMailManager::Close()
{
    accounts_.Close();
}

void IncomingMailManager::Reopen()
{
    // Uses the folder remembered at construction, so Close and Reopen need no arguments and return
    // to the same store.
    accounts_.Open(dataFolder_);
}

void RegisterIncomingMailManager(
    EngineRegistry& registry, ReceiveDaemon::Implementation::AccountMapper::AccountFactory factory)
{
    // The lambda keeps the factory and passes a copy to each manager it builds, so it can be
    // called again for a later context.
    registry.RegisterStore(EngineStoreSlot::IncomingMailManager, [factory = std::move(factory)](
                                                                     EngineContext& context) {
        return std::make_unique<IncomingMailManager>(context.GetDataFolder(), factory);
    });
}

IncomingMailManager& GetIncomingMailManager(EngineRegistry& registry)
{
    // The slot and the type must match those used in RegisterIncomingMailManager.
    return registry.GetStore<IncomingMailManager>(EngineStoreSlot::IncomingMailManager);
}
