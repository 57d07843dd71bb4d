#include "upgrade/OldListMailSettings.h"

#include "engine/EngineRegistry.h"
#include "utility/files/PathText.h"
#include "utility/text/AsciiCase.h"

#include <cctype>
#include <mutex>

namespace Upgrade {

namespace {

using namespace DataLayer::ListColumn;

std::filesystem::path MailFolder(const char* box, const std::string& name)
{
    return EngineRegistry::Instance().GetDataFolder() / "Mail" / box / MakeValidFileName(name);
}

bool IsActive(const DataLayer::CMailingList& list)
{
    return list.IsActive() && list.GetIntField(ready) != 0;
}

} // namespace

std::string GetOldListInboxName(const DataLayer::CMailingList& list)
{
    std::lock_guard lock(list.GetMutex());
    std::string name = list.GetField(pop3User) + "@" + list.GetField(pop3Host);
    if (list.GetIntField(accountNaming) == 0)
        name += " - " + list.GetField(guid);
    // ASCII letters only; other bytes (UTF-8 sequences) stay as they are, as in the folder names
    // the older program made on this system.
    return ToLowerAscii(name);
}

std::filesystem::path GetOldListInboxFolder(const DataLayer::CMailingList& list)
{
    return MailFolder("Inbox", GetOldListInboxName(list));
}

std::filesystem::path GetOldListOutboxFolder(const DataLayer::CMailingList& list)
{
    return MailFolder("Outbox", list.GetField(guid));
}

void ReadOldListIncomingSettings(const DataLayer::CMailingList& list, OldListMailSettings& settings)
{
    std::lock_guard lock(list.GetMutex());
    settings.host = list.GetField(pop3Host);
    settings.login = list.GetField(pop3User);
    settings.password = list.GetField(pop3Password);
    settings.inboxNameOrGuid = GetOldListInboxName(list);
    settings.listName = list.GetName();
    settings.authentication = 1;
    settings.folder = GetOldListInboxFolder(list);
    settings.popPort = list.GetIntField(pop3Port);
    settings.active = IsActive(list);
}

void ReadOldListOutgoingSettings(const DataLayer::CMailingList& list, OldListMailSettings& settings)
{
    std::lock_guard lock(list.GetMutex());
    settings.host = list.GetField(smtpHost);
    settings.login = list.GetField(smtpUser);
    settings.password = list.GetField(smtpPassword);
    settings.inboxNameOrGuid = list.GetField(guid);
    settings.folder = GetOldListOutboxFolder(list);
    settings.listName = list.GetName();
    settings.active = IsActive(list);
    settings.authentication = list.GetIntField(smtpAuthentication);
    settings.maxConnections = list.GetIntField(maxConnections);
    settings.maxMessagesPerConnection = list.GetIntField(messagesPerConnection);
    settings.directDelivery = list.GetIntField(directDelivery);
    settings.dnsServer = list.GetField(dnsServer);
    settings.alsoSmtp = list.GetIntField(secondServer);
    settings.further37 = list.GetField(37);
    settings.further38 = list.GetIntField(38);
    settings.further39 = list.GetField(39);
    settings.further40 = list.GetField(40);
    settings.further41 = list.GetIntField(41);
    settings.popBeforeSmtp = list.GetIntField(popBeforeSmtp);
    if (settings.popBeforeSmtp != 0 || settings.further41 != 0) {
        settings.popHost = list.GetField(pop3Host);
        settings.popLogin = list.GetField(pop3User);
        settings.popPassword = list.GetField(pop3Password);
    }
    settings.smtpPort = list.GetIntField(smtpPort);
}

} // namespace Upgrade
