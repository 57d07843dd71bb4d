// Where a received message goes when no list acted on it and its incoming account asks for such
// mail to be forwarded (mode bit 4): a copy to each of the account's forward addresses and to
// nobody else (not to its "CC"), sent with the account's own address as return path, so that
// bounces of the copy come home and the receiver's sender checks see our address, not the
// author's.
#pragma once

#include "receivedaemon/Account.h"

#include "applydaemon/IMessenger.h"
#include "datalayer/CMailingList.h"
#include "utility/text/StringList.h"

#include <string>

// The outgoing account ids of the first live list that names any (the lists in their stored
// order, the ids split at blanks, tabs, line feeds, commas and semicolons); none when no list
// names one. Forwarded mail is nobody's list mail, so it leaves through these.
StringList GetFirstListOutAccountIds(const DataLayer::CMailingLists& lists);

// Hands the messenger one redirect of the received text per valid entry of the account's forward
// address list; an entry that is not an address is logged and passed over. The text is the
// stored message with its private header fields removed: the only such field of the copy is
// the return path set here. Throws when the text cannot be read as
// a message.
void RedirectToForwardAddresses(const std::string& text, const ReceiveDaemon::Account& account,
                                const StringList& accountIds, ApplyDaemon::IMessenger& messenger);
