/*
 * Holds the fixed table of account types and the lookups over it. Each lookup hands FindEntry a
 * comparison on the display name or on the stored type name, then uses the entry found to return a
 * name or to call its factory with the store.
 */
#include "receivedaemon/AccountTypeList.h"

#include "receivedaemon/Exception.h"
#include "receivedaemon/GmailAccount.h"
#include "receivedaemon/PopAccount.h"
#include "receivedaemon/SecurePopAccount.h"

namespace ReceiveDaemon {

namespace {

template <typename AccountType>
std::unique_ptr<Implementation::AccountImpl> Create(Implementation::AccountMapper& store)
{
    return std::make_unique<AccountType>(store);
}

// Returns the first entry that matches, or null. The pointer leads into the static table, so it
// stays valid after the call.
template <typename Matches> const AccountTypeEntry* FindEntry(Matches&& matches)
{
    for (const AccountTypeEntry& entry : AccountTypeList()) {
        if (matches(entry))
            return &entry;
    }
    return nullptr;
}

} // namespace

const std::array<AccountTypeEntry, 3>& AccountTypeList()
{
    // The second text of an entry is compared with stored rows and with each account's
    // GetTypeName, so changing it makes existing rows of that type unloadable.
    static const std::array<AccountTypeEntry, 3> list = {{
        {"POP3", "class ReceiveDaemon::PopAccount", Create<PopAccount>},
        {"POP3 - SSL", "class ReceiveDaemon::SecurePopAccount", Create<SecurePopAccount>},
        {"Gmail", "class ReceiveDaemon::GmailAccount", Create<GmailAccount>},
    }};
    return list;
}

std::vector<std::string> GetAccountTypeNames()
{
    std::vector<std::string> names;
    for (const AccountTypeEntry& entry : AccountTypeList())
        names.emplace_back(entry.displayName);
    return names;
}

std::string GetAccountTypeName(const Account& account)
{
    const std::string typeName = account.GetTypeName();
    const AccountTypeEntry* entry = FindEntry(
        [&](const AccountTypeEntry& candidate) { return typeName == candidate.typeName; });
    if (!entry)
        throw Exception("Unknown account type.");
    return entry->displayName;
}

std::unique_ptr<Implementation::AccountImpl>
CreateAccountByDisplayName(const std::string& displayName, Implementation::AccountMapper& store)
{
    const AccountTypeEntry* entry = FindEntry(
        [&](const AccountTypeEntry& candidate) { return displayName == candidate.displayName; });
    // An unknown name gives null here, whereas GetAccountTypeName throws.
    return entry ? entry->factory(store) : nullptr;
}

std::unique_ptr<Implementation::AccountImpl>
CreateAccountByTypeName(const std::string& typeName, Implementation::AccountMapper& store)
{
    const AccountTypeEntry* entry = FindEntry(
        [&](const AccountTypeEntry& candidate) { return typeName == candidate.typeName; });
    // The store's FindAccount turns this null into its "Unsupported" exception.
    return entry ? entry->factory(store) : nullptr;
}

} // namespace ReceiveDaemon
