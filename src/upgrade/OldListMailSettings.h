// The mail settings a list of schema 0 carried itself (its own POP3 mailbox, its own way of
// sending), as the first step reads them into incoming and outgoing accounts, and the names of
// the per-list folders that schema kept below "Mail/Inbox" and "Mail/Outbox".
#pragma once

#include "datalayer/CMailingList.h"

#include <filesystem>
#include <string>

namespace Upgrade {

struct OldListMailSettings {
    std::string host;
    int authentication = 0;
    std::string login;
    std::string password;
    std::string inboxNameOrGuid;
    std::filesystem::path folder;
    std::string listName;
    bool active = false;
    int popBeforeSmtp = 0;
    std::string popHost;
    std::string popLogin;
    std::string popPassword;
    int maxConnections = 0;
    int maxMessagesPerConnection = 0;
    int directDelivery = 0;
    std::string dnsServer;
    int alsoSmtp = 0;
    std::string further37;
    int further38 = 0;
    std::string further39;
    std::string further40;
    int further41 = 0;
    int smtpPort = 0;
    int popPort = 0;
};

void ReadOldListIncomingSettings(const DataLayer::CMailingList& list,
                                 OldListMailSettings& settings);
void ReadOldListOutgoingSettings(const DataLayer::CMailingList& list,
                                 OldListMailSettings& settings);

// "login@host", then " - GUID" unless the list named its inbox by the account alone; lower case.
std::string GetOldListInboxName(const DataLayer::CMailingList& list);
std::filesystem::path GetOldListInboxFolder(const DataLayer::CMailingList& list);
std::filesystem::path GetOldListOutboxFolder(const DataLayer::CMailingList& list);

} // namespace Upgrade
