#include "receivedaemon/AccountMapper.h"

#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/AccountMapperMigration.h"
#include "receivedaemon/Configurators.h"
#include "receivedaemon/Exception.h"
#include "receivedaemon/PopAccount.h"
#include "receivedaemon/ValidateAccountId.h"

#include "utility/crypto/SecretProtection.h"
#include "utility/files/PathText.h"
#include "utility/log/Log.h"

#include <optional>
#include <system_error>
#include <utility>

namespace ReceiveDaemon::Implementation {

namespace {

// The columns in their stored order; rows are read by position.
enum Column {
    IdColumn,
    HostNameColumn,
    LoginColumn,
    PasswordColumn,
    PortColumn,
    TimeoutColumn,
    EmailAddressColumn,
    ModeColumn,
    DisplayNameColumn,
    ForwardAddressListColumn,
    TypeColumn,
};

// Binds the ten stored values, from the account's getters, to parameters 1 to 10.
void BindAccountValues(sqlite3x::sqlite3_command& command, const AccountImpl& account)
{
    command.bind(1, account.GetHostName());
    command.bind(2, account.GetLogin());
    command.bind(3, ProtectSecret(account.GetPassword()));
    command.bind(4, account.GetPort());
    command.bind(5, account.GetTimeout());
    command.bind(6, account.GetEmailAddress());
    command.bind(7, account.GetMode());
    command.bind(8, account.GetDisplayName());
    command.bind(9, account.GetForwardAddressList());
    command.bind(10, account.GetTypeName());
}

} // namespace

AccountMapper::AccountMapper(const std::filesystem::path& dataFolder, AccountFactory factory)
    : factory_(std::move(factory))
{
    Open(dataFolder);
}

AccountMapper::~AccountMapper() = default;

void AccountMapper::Open(const std::filesystem::path& folder)
{
    path_ = CombinePath(folder, "incoming.db3");
    database_.SetPath(path_);
    auto connection = database_.GetConnection();
    // The upgrade is one transaction and each table is made by one: a kill -9 leaves the file at
    // version 1 or 2, never between, and the next Open makes what is missing.
    AccountMapperMigration(connection).Upgrade(-1);
    KeepFromOthers();
    inbox_.EnsureTable();
    uids_.EnsureTable();
}

// The file holds passwords: owner only, before any password is written to it.
void AccountMapper::KeepFromOthers()
{
    std::error_code error;
    std::filesystem::permissions(
        path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace, error);
    if (error)
        WriteLog(LogLevel::Warning, "Cannot make \"%s\" readable by its owner only: %s",
                 path_.c_str(), error.message().c_str());
}

void AccountMapper::Close()
{
    database_.CloseAllConnections();
}

std::vector<std::int64_t> AccountMapper::GetAccountIds()
{
    auto connection = database_.GetConnection();
    sqlite3x::sqlite3_command select(*connection, "SELECT id FROM accounts;");
    sqlite3x::sqlite3_reader reader = select.executereader();
    std::vector<std::int64_t> ids;
    while (reader.read())
        ids.push_back(reader.getint64(0));
    return ids;
}

std::unique_ptr<Account> AccountMapper::FindAccount(std::int64_t id)
{
    auto connection = database_.GetConnection();
    sqlite3x::sqlite3_command select(*connection, "SELECT * FROM accounts WHERE id = ?;");
    select.bind(1, id);
    sqlite3x::sqlite3_reader row = select.executereader();
    if (!row.read())
        return nullptr;
    std::unique_ptr<AccountImpl> account;
    if (factory_)
        account = factory_(row.getstring(TypeColumn), *this);
    if (!account)
        throw Exception("Unsupported ReceiveDaemon::Account type.");
    SetAccountFields(*account, row);
    return account;
}

// The row's values through the account's own setters. Host, port and address only for types
// that let the user choose them; the others fix their own.
void AccountMapper::SetAccountFields(AccountImpl& account, sqlite3x::sqlite3_reader& row)
{
    account.SetId(row.getint64(IdColumn));
    if (auto* host = dynamic_cast<HostConfigurator*>(&account)) {
        host->SetHostName(row.getstring(HostNameColumn));
        host->SetPort(row.getint(PortColumn));
    }
    account.SetLogin(row.getstring(LoginColumn));
    std::optional<std::string> password = UnprotectSecret(row.getstring(PasswordColumn));
    if (!password)
        WriteLog(LogLevel::Warning,
                 "The stored password of incoming account %lld cannot be opened on this "
                 "computer (it was sealed for another user or is damaged); enter it again.",
                 static_cast<long long>(account.GetId()));
    account.SetPassword(password.value_or(""));
    account.SetTimeout(row.getint(TimeoutColumn));
    if (auto* address = dynamic_cast<EmailAddressConfigurator*>(&account))
        address->SetEmailAddress(row.getstring(EmailAddressColumn));
    account.SetMode(row.getint(ModeColumn));
    account.SetDisplayName(row.getstring(DisplayNameColumn));
    account.SetForwardAddressList(row.getstring(ForwardAddressListColumn));
}

// One statement, one transaction of its own: a kill -9 leaves the old row or the new one.
void AccountMapper::SaveAccount(AccountImpl& account)
{
    auto connection = database_.GetConnection();
    if (account.GetId() == -1) {
        sqlite3x::sqlite3_command insert(
            *connection, "INSERT INTO accounts (host_name, login, password, port, timeout, "
                         "email_address, mode, display_name, forward_address_list, type) VALUES "
                         "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
        BindAccountValues(insert, account);
        insert.executenonquery();
        account.SetId(connection->insertid());
        return;
    }
    sqlite3x::sqlite3_command update(
        *connection, "UPDATE accounts SET host_name = ?, login = ?, password = ?, port = ?, "
                     "timeout = ?, email_address = ?, mode = ?, display_name = ?, "
                     "forward_address_list = ?, type = ? WHERE id = ?;");
    BindAccountValues(update, account);
    update.bind(11, account.GetId());
    // Someone else deleted the account meanwhile: saying nothing would let the user believe
    // the settings were kept.
    if (update.executenonquery() == 0)
        throw Exception(kAccountMissingText);
}

// One transaction: a kill -9 leaves the account with all its messages and UIDs, or none of them.
void AccountMapper::DeleteAccount(std::int64_t accountId)
{
    SqliteDatabase::ScopedTransaction work(database_);
    inbox_.DeleteAccountMessages(accountId);
    uids_.DeleteAccountUids(accountId);
    auto connection = database_.GetConnection();
    sqlite3x::sqlite3_command remove(*connection, "DELETE FROM accounts WHERE id = ?;");
    remove.bind(1, accountId);
    if (remove.executenonquery() == 0)
        throw Exception("Invalid account id");
    work.Commit();
}

std::unique_ptr<Account> AccountMapper::CreateAccount(const std::string& displayName)
{
    return CreateAccountByDisplayName(displayName, *this);
}

std::unique_ptr<PopAccount> AccountMapper::CreatePopAccount()
{
    return std::make_unique<PopAccount>(*this);
}

} // namespace ReceiveDaemon::Implementation
