/*
 * Checks the bounce setting first, so a list with it off gets an empty address without an account
 * lookup.
 */
#include "applydaemon/MailingListAddress.h"

namespace ApplyDaemon {

EmailAddress GetMailingListAddress(IIncomingMailAccountInfo& accountInfo,
                                   const DataLayer::CMailingList& list)
{
    if (!list.IsBounceHandlingEnabled())
        return EmailAddress();
    return EmailAddress(accountInfo.GetAccountAddress(list.GetIncomingAccountId()));
}

} // namespace ApplyDaemon
