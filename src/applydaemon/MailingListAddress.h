// The address a list sends from as its return path: the address of its incoming account, when
// the list handles its bounces (they then come back to that account). The rule commands use it
// for replies, forwards and predefined messages; the message editor, the list pages and the
// follow-ups ask for it too.
#pragma once

#include "datalayer/CMailingList.h"
#include "engine/IncomingMailAccountInfo.h"
#include "utility/address/EmailAddress.h"

namespace ApplyDaemon {

// Empty when the list does not handle bounces or its account has no address.
EmailAddress GetMailingListAddress(IIncomingMailAccountInfo& accountInfo,
                                   const DataLayer::CMailingList& list);

} // namespace ApplyDaemon
