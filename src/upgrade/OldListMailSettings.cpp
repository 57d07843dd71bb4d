/*
 * Turns the columns of an older list record into mail settings, one function for the incoming side
 * and one for the outgoing side. Numbers go through ReadNumber, which puts a default in place of
 * empty or unusable text, so a damaged column does not stop the reading. The readers hold the
 * list's mutex across all their fields, so these come from one state of the record. They call
 * helpers that lock it again, which requires a mutex the same thread may lock twice.
 */
#include "upgrade/OldListMailSettings.h"

#include "editors/AccountNumbers.h"
#include "engine/EngineRegistry.h"
#include "receivedaemon/PopAccount.h"
#include "utility/files/PathText.h"
#include "utility/settings/UnreadNumber.h"
#include "utility/text/AsciiCase.h"

#include <cctype>
#include <limits>
#include <mutex>

namespace Upgrade {

namespace {

using namespace DataLayer::ListColumn;

// The name comes from stored fields and may hold characters a folder name cannot, hence the
// conversion.
std::filesystem::path MailFolder(const char* box, const std::string& name)
{
    return EngineRegistry::Instance().GetDataFolder() / "Mail" / box / MakeValidFileName(name);
}

// The default range of ReadNumber: it excludes no int, so just text that is no number is refused.
constexpr NumberRange kAnyNumber{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};

// A number of the list's record, read as "Zoba.cfg" is: an empty field was never set and gives
// the default; so does any text that is no number the account takes, with a line in the log.
int ReadNumber(const DataLayer::CMailingList& list, int column, const char* what,
               NumberRange numbers = kAnyNumber, int defaultValue = 0)
{
    // Empty text returns the default silently, while refused text is logged first. For a port, ""
    // and "abc" both give the default, but "abc" leaves a line in the log.
    const std::string stored = list.GetField(column);
    if (stored.empty())
        return defaultValue;
    if (const auto number = numbers.Read(stored))
        return *number;
    LogUnreadNumber("Column " + std::to_string(column) + " (" + what + ") of the older list \"" +
                        list.GetName() + "\"",
                    stored, numbers, defaultValue);
    return defaultValue;
}

// Both the list's own flag and a non-zero "ready" column are needed; an empty column reads as 0,
// so such a list is inactive.
bool IsActive(const DataLayer::CMailingList& list)
{
    return list.IsActive() && ReadNumber(list, ready, "ready") != 0;
}

} // namespace

std::string GetOldListInboxName(const DataLayer::CMailingList& list)
{
    std::lock_guard lock(list.GetMutex());
    std::string name = list.GetField(pop3User) + "@" + list.GetField(pop3Host);
    // An empty column counts as 0 and so adds the GUID: user "Ann", host "Mail" and GUID "G1" give
    // "ann@mail - g1"; with 1 the name is "ann@mail".
    if (ReadNumber(list, accountNaming, "inbox named by the account") == 0)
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
    // The GUID is used in its stored case, unlike in the inbox name, which is lower-cased as a
    // whole.
    return MailFolder("Outbox", list.GetField(guid));
}

// Sets just the fields of the incoming side; the others keep what the caller's object held, so
// pass a fresh one.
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
    settings.popPort =
        ReadNumber(list, pop3Port, "POP3 port", kPortNumbers, ReceiveDaemon::PopAccount::kDefaultPort);
    settings.active = IsActive(list);
}

void ReadOldListOutgoingSettings(const DataLayer::CMailingList& list, OldListMailSettings& settings)
{
    std::lock_guard lock(list.GetMutex());
    settings.host = list.GetField(smtpHost);
    settings.login = list.GetField(smtpUser);
    settings.password = list.GetField(smtpPassword);
    // Outgoing settings are identified by the list's GUID, where incoming ones carry the inbox
    // name.
    settings.inboxNameOrGuid = list.GetField(guid);
    settings.folder = GetOldListOutboxFolder(list);
    settings.listName = list.GetName();
    settings.active = IsActive(list);
    settings.authentication = ReadNumber(list, smtpAuthentication, "SMTP authentication");
    settings.maxConnections = ReadNumber(list, maxConnections, "connections", kConnectionCounts,
                                         kDefaultConnections);
    settings.maxMessagesPerConnection =
        ReadNumber(list, messagesPerConnection, "messages per connection", kMessagesPerConnection,
                   kDefaultMessagesPerConnection);
    settings.directDelivery = ReadNumber(list, directDelivery, "direct delivery");
    settings.dnsServer = list.GetField(dnsServer);
    settings.alsoSmtp = ReadNumber(list, secondServer, "SMTP beside direct delivery");
    settings.further37 = list.GetField(37);
    settings.further38 = ReadNumber(list, 38, "further setting");
    settings.further39 = list.GetField(39);
    settings.further40 = list.GetField(40);
    settings.further41 = ReadNumber(list, 41, "further setting");
    settings.popBeforeSmtp = ReadNumber(list, popBeforeSmtp, "POP3 before SMTP");
    // The POP3 login is copied when either setting is non-zero; otherwise these three fields stay
    // as the caller passed them.
    if (settings.popBeforeSmtp != 0 || settings.further41 != 0) {
        settings.popHost = list.GetField(pop3Host);
        settings.popLogin = list.GetField(pop3User);
        settings.popPassword = list.GetField(pop3Password);
    }
    settings.smtpPort = ReadNumber(list, smtpPort, "SMTP port", kPortNumbers, kDefaultSmtpPort);
}

} // namespace Upgrade
