/*
 * Chooses the outgoing accounts for mail that no list handled, and redirects such a message to the
 * forward addresses of its incoming account. The ids from GetFirstListOutAccountIds are passed by
 * the caller into RedirectToForwardAddresses, which parses the text once and uses that copy for
 * each address.
 */
#include "deliverydaemon/UnhandledMailForward.h"

#include "datalayer/PrivateHeaders.h"
#include "utility/address/EmailAddressList.h"
#include "utility/log/Log.h"

#include <mutex>

StringList GetFirstListOutAccountIds(const DataLayer::CMailingLists& lists)
{
    // Held for the whole loop, so that the count and the indexes stay valid while the lists are
    // read.
    std::lock_guard lock(lists.GetMutex());
    const int count = lists.GetCount();
    for (int index = 0; index < count; ++index) {
        const DataLayer::CMailingList list = lists.GetAt(index);
        if (list.IsDeleted())
            continue;
        StringList ids(list.GetOutgoingAccountIds(), StringList::kUserSeparators);
        // Ids of different lists are not merged: with a live list naming none, then one with "7 9"
        // and one with "4", the result is 7 and 9.
        if (!ids.IsEmpty())
            return ids;
    }
    return {};
}

void RedirectToForwardAddresses(const std::string& text, const ReceiveDaemon::Account& account,
                                const StringList& accountIds, ApplyDaemon::IMessenger& messenger)
{
    CMessage copy;
    copy.Parse(text);
    // The copy names its return path itself too, as forwarded copies always have.
    const std::string returnPath = account.GetEmailAddress();
    // Without an account address the copy gets no such field, and the messenger receives an empty
    // return path.
    if (!returnPath.empty())
        copy.SetHeader(kReturnPathOverrideField, returnPath);
    const std::string forwardList = account.GetForwardAddressList();
    for (const EmailAddress& address : EmailAddressList(forwardList)) {
        if (address.GetAddress().empty())
            continue; // an empty entry between two separators
        if (!address.IsValid()) {
            WriteLog(LogLevel::Warning,
                     "The forward address \"%s\" of incoming mail account \"%s\" is not an e-mail "
                     "address; no copy goes there.\n",
                     address.Format().c_str(), account.GetDisplayName().c_str());
            // A bad entry costs only its own copy; the remaining addresses are still served.
            continue;
        }
        messenger.RedirectMessage(copy, address.Format(), accountIds, returnPath);
    }
}
