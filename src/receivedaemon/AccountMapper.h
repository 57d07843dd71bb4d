// ReceiveDaemon::Implementation::AccountMapper: the account store, "incoming.db3" in the data
// folder. It keeps the incoming accounts (table "accounts", read by column position, schema
// version 2), owns the table objects of the known UIDs (UidMapper) and of the inbox
// (InboxMessageMapper), and turns rows into account objects through an account-type factory:
// the table of account types (AccountTypeList.h) unless it is given another.
//
// Passwords are stored sealed (SecretProtection.h); clear values written by older versions are
// read as they are. The file is kept readable by its owner only.
//
// The store has no lock of its own: every thread works on its own connection of the one
// SqliteDatabase, and SQLite's locking orders them.
#pragma once

#include "receivedaemon/Account.h"
#include "receivedaemon/AccountTypeList.h"
#include "receivedaemon/InboxMessageMapper.h"
#include "receivedaemon/UidMapper.h"

#include "sqlite3x/SqliteDatabase.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ReceiveDaemon {
class PopAccount;
}

namespace ReceiveDaemon::Implementation {

class AccountImpl;

class AccountMapper {
public:
    // Creates a new, unsaved account of a stored type name bound to the store; null for a name
    // it does not know.
    using AccountFactory =
        std::function<std::unique_ptr<AccountImpl>(const std::string& typeName, AccountMapper&)>;

    // Opens the store in the data folder (Open).
    explicit AccountMapper(const std::filesystem::path& dataFolder,
                           AccountFactory factory = CreateAccountByTypeName);
    ~AccountMapper();
    AccountMapper(const AccountMapper&) = delete;
    AccountMapper& operator=(const AccountMapper&) = delete;

    // Opens or creates "incoming.db3" in the folder, brings its schema to version 2 and creates
    // the UID and inbox tables when missing. Called again to move the store or reopen it. A file
    // of a later version raises database_error "Configuration created using a later version of
    // this software. ..." and is left unchanged.
    void Open(const std::filesystem::path& folder);
    // Closes every thread's connection; the next use opens a new one.
    void Close();

    std::vector<std::int64_t> GetAccountIds();
    // The account of that row, owned by the caller; null when there is no such row. Throws
    // Exception "Unsupported ReceiveDaemon::Account type." for a type the factory does not know.
    std::unique_ptr<Account> FindAccount(std::int64_t id);
    std::unique_ptr<Account> LoadAccount(std::int64_t id) { return FindAccount(id); }
    // Inserts a new account (it gets the new row id) or updates its row. Throws Exception
    // "Account does not exist or has been deleted" when the row is gone.
    void SaveAccount(AccountImpl& account);
    // Removes the account's stored messages, its UIDs and its row, in one transaction.
    void DeleteAccount(std::int64_t accountId);

    // A new, unsaved account bound to the store, of the type with that display name ("POP3",
    // "POP3 - SSL", "Gmail", compared exactly); null for any other name. The caller owns it.
    std::unique_ptr<Account> CreateAccount(const std::string& displayName);
    // A new, unsaved "POP3" account bound to the store.
    std::unique_ptr<PopAccount> CreatePopAccount();

    UidMapper& GetUidMapper() { return uids_; }
    InboxMessageMapper& GetInboxMessageMapper() { return inbox_; }
    SqliteDatabase& GetDatabase() { return database_; }
    std::filesystem::path GetPath() const { return path_; }

private:
    void SetAccountFields(AccountImpl& account, sqlite3x::sqlite3_reader& row);
    void KeepFromOthers();

    SqliteDatabase database_;
    std::filesystem::path path_;
    AccountFactory factory_;
    // Made once and kept across Open, so that the references accounts and receivers hold stay
    // valid when the store is reopened.
    InboxMessageMapper inbox_{database_};
    UidMapper uids_{database_};
};

} // namespace ReceiveDaemon::Implementation
