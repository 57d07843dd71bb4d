// The table of incoming account types: how the account editors list the types, show an
// account's type and create an account of a chosen type, and how the account store turns the
// type name of a stored row into an account object. The type names are stored data.
//
//   "POP3"       "class ReceiveDaemon::PopAccount"        plain POP3, port 110
//   "POP3 - SSL" "class ReceiveDaemon::SecurePopAccount"  POP3 over TLS, port 995
//   "Gmail"      "class ReceiveDaemon::GmailAccount"      POP3 over TLS to Gmail
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace ReceiveDaemon {

class Account;

namespace Implementation {
class AccountImpl;
class AccountMapper;
} // namespace Implementation

struct AccountTypeEntry {
    const char* displayName; // shown to the user
    const char* typeName;    // kept in the accounts table's column "type"
    // A new, unsaved account of the type bound to the store.
    std::unique_ptr<Implementation::AccountImpl> (*factory)(Implementation::AccountMapper& store);
};

// The entries in the order the editors show them.
const std::array<AccountTypeEntry, 3>& AccountTypeList();

// "POP3", "POP3 - SSL", "Gmail".
std::vector<std::string> GetAccountTypeNames();
// The display name of the account's type; throws Exception "Unknown account type." for a type
// not in the table.
std::string GetAccountTypeName(const Account& account);
// A new account of the type with that display name (compared exactly); null when none has it.
std::unique_ptr<Implementation::AccountImpl>
CreateAccountByDisplayName(const std::string& displayName, Implementation::AccountMapper& store);
// A new account of the stored type name; null for a name not in the table.
std::unique_ptr<Implementation::AccountImpl>
CreateAccountByTypeName(const std::string& typeName, Implementation::AccountMapper& store);

} // namespace ReceiveDaemon
