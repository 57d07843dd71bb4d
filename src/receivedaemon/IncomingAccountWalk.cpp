/*
 * Answers whether a mailing list currently reads from an account, and walks the stored accounts
 * one at a time, each owned by the walk only while its callback runs.
 */
#include "receivedaemon/IncomingAccountWalk.h"

#include "utility/log/Log.h"

#include <exception>
#include <memory>
#include <mutex>

bool IsAccountInUse(const DataLayer::CMailingLists& lists, std::int64_t accountId)
{
    // Held across the count and the loop, so the indexes stay valid while the lists are read.
    std::lock_guard lock(lists.GetMutex());
    const int count = lists.GetCount();
    for (int index = 0; index < count; ++index) {
        const DataLayer::CMailingList list = lists.GetAt(index);
        if (!list.IsDeleted() && list.IsEnabled() && list.IsActive() &&
            list.GetIncomingAccountId() == accountId)
            return true;
    }
    return false;
}

void ForEachIncomingAccount(
    ReceiveDaemon::Implementation::AccountMapper& accounts,
    const std::function<void(std::int64_t, ReceiveDaemon::Account&)>& function)
{
    for (std::int64_t id : accounts.GetAccountIds()) {
        std::unique_ptr<ReceiveDaemon::Account> account;
        // The try covers loading alone; the callback runs outside it, so its exceptions are not
        // mistaken for load failures.
        try {
            account = accounts.LoadAccount(id);
        } catch (const std::exception& error) {
            WriteLog(LogLevel::Error, "Error loading incoming mail account %lld: %s\n",
                     static_cast<long long>(id), error.what());
            continue;
        }
        if (account)
            function(id, *account);
    }
}
