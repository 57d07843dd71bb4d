/*
 * Turns the sending settings of the live lists into accounts of the send daemon. The settings are
 * first gathered into a map by SendingKey, so lists with equal keys share one entry; then the
 * outbox is set aside and the daemon started on a new one, an account or a pair is made per entry,
 * and each live list is given the ids found under its key. Display names are made unique last. No
 * schema number is stored here.
 */
#include "upgrade/OutgoingAccountsStep.h"

#include "editors/OutgoingAccountPresets.h"
#include "engine/EngineRegistry.h"
#include "enginethreads/SendDaemonStore.h"
#include "senddaemon/SendDaemon.h"
#include "upgrade/OldListMailSettings.h"
#include "upgrade/StepSupport.h"
#include "utility/html/HtmlEscape.h"
#include "utility/log/Log.h"

#include <initializer_list>
#include <map>
#include <set>
#include <utility>

namespace Upgrade {

namespace {

using AccountValues = std::initializer_list<std::pair<const char*, std::string>>;

const char* YesNo(int flag)
{
    return flag != 0 ? "Y" : "N";
}

const char* TrueFalse(int flag)
{
    return flag != 0 ? "True" : "False";
}

// The ids of the accounts made for one set of settings; `second` stays empty unless an SMTP
// account was added behind direct delivery.
struct AccountPair {
    std::string first;
    std::string second;
};

std::map<std::string, OldListMailSettings> ReadSettings()
{
    std::map<std::string, OldListMailSettings> settings;
    DataLayer::CMailingLists& lists = UpgradeLists();
    for (int i = 0; i < lists.GetCount(); ++i) {
        DataLayer::CMailingList list = lists.GetAt(i);
        if (list.IsDeleted())
            continue;
        OldListMailSettings listSettings;
        ReadOldListOutgoingSettings(list, listSettings);
        // A later list with the same key overwrites the earlier one, so the connection limits and
        // the port, which the key leaves out, come from the last such list.
        settings[SendingKey(listSettings)] = listSettings;
    }
    return settings;
}

// Stops at the first value that cannot be set; false then.
bool SetValues(SendDaemon::CSendDaemon& sendDaemon, const std::string& id, AccountValues values)
{
    for (const auto& [key, value] : values)
        if (!sendDaemon.SetAccountValue(id, key, value))
            return false;
    return true;
}

bool SetSmtpValues(SendDaemon::CSendDaemon& sendDaemon, const std::string& id,
                   const OldListMailSettings& settings)
{
    return SetValues(sendDaemon, id,
                     {{"SendMethod", "SmtpMessageSender2"},
                      {"HostName", settings.host},
                      {"Authorization", TrueFalse(settings.authentication)},
                      {"Login", settings.login},
                      {"Password", settings.password},
                      {"PopAuth", TrueFalse(settings.popBeforeSmtp)},
                      {"PopHostName", settings.popHost},
                      {"PopLogin", settings.popLogin},
                      {"PopPassword", settings.popPassword}});
}

// Returns the ids made so far when a value cannot be set, and an empty pair when not even the
// first account could be added. The limits, timeout and port are set on the first account before
// the sending method is chosen.
AccountPair CreateAccounts(SendDaemon::CSendDaemon& sendDaemon, const OldListMailSettings& settings)
{
    AccountPair pair;
    if (!sendDaemon.AddAccount(pair.first))
        return {};
    // The casts write a negative limit as a large unsigned number: -1 becomes "4294967295".
    if (!SetValues(
            sendDaemon, pair.first,
            {{"MaxConnections", std::to_string(static_cast<unsigned>(settings.maxConnections))},
             {"MaxMessagesPerConnection",
              std::to_string(static_cast<unsigned>(settings.maxMessagesPerConnection))},
             {"Timeout", "60"},
             {"Port", std::to_string(settings.smtpPort)},
             {"TurnOffDeliveryNotifications", "False"}}))
        return pair;
    if (settings.directDelivery == 0) {
        SetSmtpValues(sendDaemon, pair.first, settings);
        return pair;
    }
    WriteLog(LogLevel::Debug, "Direct delivery!");
    // The conditions run in order: the second account is added only when direct delivery was fully
    // set up and the list also wanted SMTP.
    if (SetValues(sendDaemon, pair.first,
                  {{"DisplayName", "Direct Delivery"},
                   {"SendMethod", "DirectMessageSender"},
                   {"DnsHostAddress", settings.dnsServer}}) &&
        settings.alsoSmtp != 0 && sendDaemon.AddAccount(pair.second))
        SetSmtpValues(sendDaemon, pair.second, settings);
    return pair;
}

// Queued messages and the old dispatch files stay in "Outbox.old"; a copy there from an earlier
// run is the original, and what that run made in the new outbox goes.
void MoveOutboxAside(SendDaemon::CSendDaemon& sendDaemon, ProgressHandler& progress)
{
    std::filesystem::path outbox;
    if (!sendDaemon.GetFolder(outbox))
        outbox = EngineRegistry::Instance().GetDataFolder() / "Mail" / "Outbox";
    std::filesystem::path aside = outbox;
    aside += ".old";
    // The daemon is shut down before its folder is renamed or removed, and started again on the
    // empty place.
    sendDaemon.Uninitialize();
    // On a first run the outbox is renamed to "Outbox.old". On a rerun that folder already exists,
    // so the outbox beside it is deleted and the kept one is not touched. With neither folder
    // present there is nothing to move.
    if (std::filesystem::exists(aside))
        std::filesystem::remove_all(outbox);
    else if (std::filesystem::exists(outbox))
        std::filesystem::rename(outbox, aside);
    if (!sendDaemon.Initialize(outbox))
        throw std::runtime_error("The outbox \"" + outbox.string() + "\" could not be made anew.");
    if (std::filesystem::exists(aside))
        progress.AddNote("The outbox of the earlier version, with any message it had not sent "
                         "yet, is kept in the folder \"" +
                         EscapeHtml(aside.string()) + "\".");
}

// The first account with a name keeps it and later ones get a number: three accounts named "Direct
// Delivery" end as "Direct Delivery", "Direct Delivery (1)" and "Direct Delivery (2)". Names that
// are already unique are not written.
void MakeDisplayNamesUnique(SendDaemon::CSendDaemon& sendDaemon)
{
    std::vector<std::string> ids;
    sendDaemon.GetAccountIds(ids);
    std::set<std::string> taken;
    for (const std::string& id : ids) {
        std::string name = GetOutgoingAccountDisplayName(id, sendDaemon);
        if (taken.insert(name).second)
            continue;
        std::string unique;
        // The condition both builds the candidate and claims it in the set, so the loop ends with
        // `unique` holding the first free name.
        for (int n = 1; !taken.insert(unique = name + " (" + std::to_string(n) + ")").second; ++n) {
        }
        sendDaemon.SetAccountValue(id, "DisplayName", unique);
    }
}

} // namespace

// Flags go in as Y or N, so any two nonzero values count as equal. The separator follows empty
// parts too, which keeps a login without a host apart from a host without a login.
std::string SendingKey(const OldListMailSettings& settings)
{
    std::string key;
    for (const std::string& part :
         {settings.host, settings.login, settings.password,
          std::string(YesNo(settings.authentication)), std::string(YesNo(settings.directDelivery)),
          settings.dnsServer, std::string(YesNo(settings.alsoSmtp)), settings.further37,
          std::string(YesNo(settings.further38)), settings.further39, settings.further40,
          std::string(YesNo(settings.further41)), std::string(YesNo(settings.popBeforeSmtp)),
          settings.popHost, settings.popLogin, settings.popPassword})
        key += part + "|";
    return key;
}

void UpgradeSendDaemonFrom0To1(ProgressHandler& progress)
{
    SendDaemon::CSendDaemon& sendDaemon = GetRegistrySendDaemon(EngineRegistry::Instance());
    // Read before the outbox is moved, because old settings lie in it.
    std::map<std::string, OldListMailSettings> settings = ReadSettings();
    MoveOutboxAside(sendDaemon, progress);
    std::map<std::string, AccountPair> accounts;
    for (const auto& [key, listSettings] : settings) {
        accounts[key] = CreateAccounts(sendDaemon, listSettings);
        progress.Step();
    }
    DataLayer::CMailingLists& lists = UpgradeLists();
    for (int i = 0; i < lists.GetCount(); ++i) {
        DataLayer::CMailingList list = lists.GetAt(i);
        if (!list.IsDeleted()) {
            OldListMailSettings listSettings;
            ReadOldListOutgoingSettings(list, listSettings);
            // The key is worked out anew from the list and must match that of the first pass; an
            // unknown key would insert an empty pair here.
            const AccountPair& pair = accounts[SendingKey(listSettings)];
            // The two ids are joined by a space, which stays at the end when there is no second
            // account.
            list.SetOutgoingAccountIds(pair.first + " " + pair.second);
        }
        // Deleted lists advance the progress too, so the steps add up to the distinct settings
        // plus the count of lists.
        progress.Step();
    }
    MakeDisplayNamesUnique(sendDaemon);
}

} // namespace Upgrade
