/*
 * Gathers the POP3 settings of the live lists under a key of host, login and password, finds or
 * creates one account for each key, and then points each list at its account by computing the key
 * again. After that the seen UIDs are copied from the inbox folders into the account's records.
 * Folders are deleted only when all copying is over, so an exception on the way leaves them in
 * place for another run. The key ties the stages together and must be built the same way in each
 * of them.
 */
#include "upgrade/IncomingAccountsStep.h"

#include "engine/EngineRegistry.h"
#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/AccountMapper.h"
#include "receivedaemon/Exception.h"
#include "receivedaemon/IncomingMailManager.h"
#include "receivedaemon/PopAccount.h"
#include "receivedaemon/ValidateAccountId.h"
#include "upgrade/OldListMailSettings.h"
#include "upgrade/OldUidls.h"
#include "upgrade/StepSupport.h"
#include "utility/html/HtmlEscape.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Upgrade {

namespace {

using ReceiveDaemon::Implementation::AccountImpl;
using ReceiveDaemon::Implementation::AccountMapper;

// Limits how many UIDs go into a single transaction.
constexpr std::size_t uidBatchSize = 1000;
// The id taken to mean that an account was not stored. The place that tests it also tries to load
// the account, which catches any other id without a record.
constexpr std::int64_t unsavedAccount = -1;

// The port is not part of the key: lists that differ only in port share an account, created with
// the port of the last such list. The overload for saved accounts must give the same text in the
// same order, or existing accounts would not be recognised and would be created a second time.
std::string AccountKey(const OldListMailSettings& settings)
{
    return settings.host + "|" + settings.login + "|" + settings.password;
}

std::string AccountKey(const ReceiveDaemon::Account& account)
{
    return account.GetHostName() + "|" + account.GetLogin() + "|" + account.GetPassword();
}

// Key to the settings of the last live list with that key; the inbox folders of all of them go
// to `inboxes`, since lists sharing a mailbox each kept the UIDs they had seen in their own.
std::map<std::string, OldListMailSettings>
ReadSettings(std::map<std::string, std::set<std::filesystem::path>>& inboxes)
{
    std::map<std::string, OldListMailSettings> settings;
    DataLayer::CMailingLists& lists = UpgradeLists();
    for (int i = 0; i < lists.GetCount(); ++i) {
        DataLayer::CMailingList list = lists.GetAt(i);
        if (list.IsDeleted())
            continue;
        OldListMailSettings listSettings;
        ReadOldListIncomingSettings(list, listSettings);
        const std::string key = AccountKey(listSettings);
        inboxes[key].insert(listSettings.folder);
        settings[key] = listSettings;
    }
    return settings;
}

// Where several saved accounts have the same key, emplace keeps the first id met. Ids that load no
// account are passed over.
std::map<std::string, std::int64_t> ExistingAccounts(AccountMapper& mapper)
{
    std::map<std::string, std::int64_t> accounts;
    for (std::int64_t id : mapper.GetAccountIds())
        if (std::unique_ptr<ReceiveDaemon::Account> account = mapper.LoadAccount(id))
            accounts.emplace(AccountKey(*account), id);
    return accounts;
}

// A failed Save becomes a note rather than the end of the step, so the remaining accounts are
// still imported. The caller gets whatever id the account then has and checks it before copying
// UIDs.
std::int64_t CreateAccount(AccountMapper& mapper, const OldListMailSettings& settings,
                           ProgressHandler& progress)
{
    std::unique_ptr<ReceiveDaemon::PopAccount> account = mapper.CreatePopAccount();
    // The old settings used here supply no address, so a placeholder is stored and AddAccountNotes
    // asks the user to type the real one.
    account->SetEmailAddress("(none)");
    account->SetLogin(settings.login);
    account->SetPassword(settings.password);
    account->SetHostName(settings.host);
    account->SetPort(settings.popPort);
    account->SetDisplayName(settings.login + " at " + settings.host);
    try {
        account->Save();
    } catch (const ReceiveDaemon::Exception& error) {
        progress.AddNote("<SPAN class=\"error\">There was a problem importing one of the incoming "
                         "mail accounts (\"" +
                         EscapeHtml(error.what()) +
                         "\"). Please go through all your autoresponders and mailing lists and "
                         "review the settings on the \"Mail Settings\" tab for each one.</SPAN>");
    }
    return account->GetId();
}

// Covers all accounts in the database, not just the new ones. The first holder of a name keeps it
// and later ones get a number: three accounts called "ann at host" end as "ann at host", "ann at
// host (1)" and "ann at host (2)".
void MakeDisplayNamesUnique(AccountMapper& mapper)
{
    std::set<std::string> taken;
    for (std::int64_t id : mapper.GetAccountIds()) {
        std::unique_ptr<ReceiveDaemon::Account> account = mapper.LoadAccount(id);
        if (!account)
            continue;
        std::string name = account->GetDisplayName();
        if (taken.insert(name).second)
            continue;
        std::string unique;
        // The insert both tests a candidate and reserves it, so the loop needs no body and ends
        // with the first free name in `unique`.
        for (int n = 1; !taken.insert(unique = name + " (" + std::to_string(n) + ")").second; ++n) {
        }
        account->SetDisplayName(unique);
        account->Save();
    }
}

// Reads each list's settings again instead of remembering the list's key, so the settings must not
// change between ReadSettings and this call. A list whose key has no account keeps its old binding
// and is named in a note.
void BindLists(const std::map<std::string, std::int64_t>& accounts, ProgressHandler& progress)
{
    DataLayer::CMailingLists& lists = UpgradeLists();
    for (int i = 0; i < lists.GetCount(); ++i) {
        DataLayer::CMailingList list = lists.GetAt(i);
        if (list.IsDeleted())
            continue;
        OldListMailSettings settings;
        ReadOldListIncomingSettings(list, settings);
        auto account = accounts.find(AccountKey(settings));
        if (account == accounts.end())
            progress.AddNote("<SPAN class=\"error\">Unable to assign an incoming account to "
                             "autoresponder/mailing list \"" +
                             EscapeHtml(settings.listName) +
                             "\". Please double-click the autoresponder/mailing list icon and "
                             "click the \"Mail Settings\" tab and correct this.</SPAN>");
        else
            list.SetIncomingAccountId(account->second);
    }
}

// One transaction per batch; the account is checked first.
void AddUids(AccountMapper& mapper, std::int64_t accountId, std::vector<std::string>& batch)
{
    if (batch.empty())
        return;
    SqliteDatabase& database = mapper.GetDatabase();
    SqliteDatabase::ScopedTransaction transaction(database);
    // Checked inside the transaction, before the first insert, so a rejected account id means that
    // nothing of the batch is committed.
    ReceiveDaemon::Implementation::ValidateAccountId(*database.GetConnection(), accountId);
    for (const std::string& uid : batch)
        mapper.GetUidMapper().AddUid(accountId, uid);
    transaction.Commit();
    // Emptied only after the commit, and then filled again by the caller.
    batch.clear();
}

// Each UID once, though several lists polled the mailbox; an account used again already holds
// the UIDs an earlier run copied.
void CopyUids(AccountMapper& mapper, std::int64_t accountId, bool reused,
              const std::set<std::filesystem::path>& inboxFolders, ProgressHandler& progress)
{
    // Shared by all folders of the account, so a UID seen in two lists' files is added once. It
    // also covers UIDs still waiting in the batch, which HasUid could not find yet.
    std::set<std::string> copied;
    std::vector<std::string> batch;
    for (const std::filesystem::path& inbox : inboxFolders) {
        ForEachOldUidl(inbox / "UIDL.DAT", [&](const std::string* uid) {
            // The callback may get a null pointer, which adds nothing but still counts as a
            // progress step. The database lookup is made only for a reused account, as one created
            // in this run has no earlier UIDs.
            if (uid && copied.insert(*uid).second &&
                !(reused && mapper.GetUidMapper().HasUid(accountId, *uid))) {
                // A full batch is written before the next UID is added, so it never exceeds 1000.
                // With 2500 new UIDs, writes happen on reaching the 1001st and the 2001st, and the
                // last 500 are left for the call after the loop.
                if (batch.size() == uidBatchSize)
                    AddUids(mapper, accountId, batch);
                batch.push_back(*uid);
            }
            progress.Step();
        });
    }
    AddUids(mapper, accountId, batch);
}

void AddAccountNotes(ProgressHandler& progress)
{
    progress.AddNote(
        "After the program imported incoming mail accounts, some information is missing. Click "
        "\"Options\" > \"Incoming Mail Accounts\" and do this for each account listed on the "
        "\"Mail Accounts\" tab:<OL><LI>Double-click it.</LI><LI>Type the account's email address "
        "into the \"Email address\" text box.</LI><LI>Tell the program whether it should leave "
        "messages on the server or not (\"Leave copies of messages on the server\" and \"Do not "
        "leave a copy of a message that triggered an action\")</LI><LI>Click "
        "\"OK\".</LI></OL>");
    progress.AddNote(
        "If you have set up any of your autoresponders or mailing lists to forward unhandled "
        "messages (\"Advanced\" tab), you need to re-enter this information for the right mail "
        "account (s). Click \"Options\" > \"Incoming Mail Accounts\" and follow these steps for "
        "each incoming mail account you want to set up forwarding for:<OL><LI>Double-click the "
        "account's name.</LI><LI>Click \"More Settings\".</LI><LI>Configure forwarding (turn on "
        "\"Forward messages that triggered no actions to one or more email addresses\", click the "
        "\"addresses\" link and the email address (es) to forward to).</LI><LI>Click \"OK\", "
        "\"OK\".</LI></OL>");
}

} // namespace

void UpgradeReceiveDaemonFrom0To1(ProgressHandler& progress)
{
    AccountMapper& mapper = GetIncomingMailManager().GetAccountMapper();
    std::map<std::string, std::set<std::filesystem::path>> inboxes;
    std::map<std::string, OldListMailSettings> settings = ReadSettings(inboxes);
    // Taken before any account is created, because a key found here later tells CopyUids that the
    // account was reused.
    std::map<std::string, std::int64_t> existing = ExistingAccounts(mapper);
    std::map<std::string, std::int64_t> accounts;
    for (const auto& [key, listSettings] : settings) {
        auto found = existing.find(key);
        accounts[key] =
            found != existing.end() ? found->second : CreateAccount(mapper, listSettings, progress);
        progress.Step();
    }
    // Runs after the creation loop so that new names are compared with each other and with those
    // of existing accounts.
    MakeDisplayNamesUnique(mapper);
    BindLists(accounts, progress);

    std::vector<std::filesystem::path> kept;
    for (const auto& [key, id] : accounts) {
        // Without a stored account the UIDs have nowhere to go, so the folders that exist are put
        // aside for keeping instead of being copied.
        if (id == unsavedAccount || !mapper.LoadAccount(id)) {
            for (const std::filesystem::path& inbox : inboxes[key])
                if (std::filesystem::exists(inbox))
                    kept.push_back(inbox);
            continue;
        }
        CopyUids(mapper, id, existing.count(key) != 0, inboxes[key], progress);
    }
    const std::filesystem::path inboxRoot =
        EngineRegistry::Instance().GetDataFolder() / "Mail" / "Inbox";
    std::error_code ignored;
    if (kept.empty()) {
        std::filesystem::remove_all(inboxRoot, ignored);
    } else {
        // Only direct children of the inbox root are looked at; each one that is not in `kept` is
        // removed with its contents.
        for (const auto& entry : std::filesystem::directory_iterator(inboxRoot, ignored))
            if (std::find(kept.begin(), kept.end(), entry.path()) == kept.end())
                std::filesystem::remove_all(entry.path(), ignored);
        for (const std::filesystem::path& folder : kept)
            progress.AddNote("The messages already taken from the mailbox of the folder \"" +
                             EscapeHtml(folder.string()) +
                             "\" could not be recorded for its incoming account, which was not "
                             "saved; the folder is kept.");
    }
    if (!accounts.empty())
        AddAccountNotes(progress);
}

} // namespace Upgrade
