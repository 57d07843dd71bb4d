/*
 * Reads the old limits and the old dispatch log, and hands both to the delivery throttle, keyed by
 * account instead of by host. One list of account ids and host names links the two worlds: the
 * rules are added first, then the last hour's counts go to the accounts that have rules. The old
 * files are removed only after the log is closed, and the new schema number is stored last.
 */
#include "upgrade/DispatchLimitsStep.h"

#include "engine/EngineRegistry.h"
#include "enginethreads/SendDaemonStore.h"
#include "jobdaemon/DeliveryThrottle.h"
#include "jobdaemon/JobManagerStore.h"
#include "senddaemon/SendDaemon.h"
#include "upgrade/OldDispatchLimits.h"
#include "upgrade/StepSupport.h"
#include "utility/html/HtmlEscape.h"

#include <ctime>
#include <vector>

namespace Upgrade {

namespace {

struct AccountHost {
    std::string id;
    std::string host;
};

// An account whose "HostName" cannot be read is left out, so it gets neither rules nor counts. If
// the ids cannot be listed the result is empty and nothing is carried over.
std::vector<AccountHost> AccountHosts()
{
    SendDaemon::CSendDaemon& sendDaemon = GetRegistrySendDaemon(EngineRegistry::Instance());
    std::vector<std::string> ids;
    std::vector<AccountHost> hosts;
    if (!sendDaemon.GetAccountIds(ids))
        return hosts;
    for (const std::string& id : ids) {
        std::string host;
        if (sendDaemon.GetAccountValue(id, "HostName", host))
            hosts.push_back({id, host});
    }
    return hosts;
}

// A limit goes to every account whose host equals its server exactly, added after the rules the
// account already has.
void AddRules(JobDaemon::DeliveryThrottle& throttle, const std::vector<AccountHost>& accounts,
              const std::vector<CDispatchCheck>& limits)
{
    for (const AccountHost& account : accounts)
        for (const CDispatchCheck& limit : limits) {
            if (limit.server != account.host)
                continue;
            std::vector<JobDaemon::ThrottleRule> rules = throttle.GetRules(account.id);
            // The period is multiplied by 60: a limit of 100 with period 5 becomes a rule of 100
            // with 300.
            rules.emplace_back(limit.count, limit.period * 60);
            throttle.SetRules(account.id, rules);
        }
}

// Must follow AddRules, because accounts without rules are skipped. The log counts per host, so
// two accounts on a host with 40 dispatches are each credited with 40.
void CarryLastHour(JobDaemon::DeliveryThrottle& throttle, const std::vector<AccountHost>& accounts,
                   DispatchLog& log)
{
    const std::time_t hourAgo = std::time(nullptr) - 3600;
    for (const AccountHost& account : accounts)
        if (!throttle.GetRules(account.id).empty())
            throttle.RecordDeliveries(account.id, log.CountSince(account.host, hourAgo));
}

} // namespace

std::string VersionChangeNotes()
{
    return "<B>What changed in sending limits.</B> Limits are now set per outgoing mail account "
           "instead of per mail server: the limits you had for a server have been given to each "
           "outgoing account that sends through it. Click \"Options\" > \"Outgoing Mail "
           "Accounts\", double-click an account and review its sending limits.";
}

void UpgradeSchemaFrom6To7(ProgressHandler& progress)
{
    progress.AddNote(VersionChangeNotes());
    const std::filesystem::path outbox =
        EngineRegistry::Instance().GetDataFolder() / "Mail" / "Outbox";
    const std::filesystem::path logPath = outbox / "DispatchLog.db3";
    const std::filesystem::path checkerPath = outbox / "checker.cfg";
    bool keepChecker = false;
    {
        DispatchLog log(logPath);
        std::string error;
        std::optional<std::vector<CDispatchCheck>> limits = std::filesystem::exists(checkerPath)
                                                                ? LoadDispatchChecker(outbox, error)
                                                                : std::nullopt;
        // No limits can mean a missing file or an unreadable one. Only the unreadable one is
        // reported and kept.
        if (std::filesystem::exists(checkerPath) && !limits) {
            keepChecker = true;
            progress.AddNote("<SPAN class=\"error\">The sending limits of the earlier version in "
                             "the file \"" +
                             EscapeHtml(checkerPath.string()) + "\" could not be read (" +
                             EscapeHtml(error) +
                             "); the file is kept. Please set the limits of your outgoing "
                             "accounts again.</SPAN>");
        }
        if (limits) {
            JobDaemon::DeliveryThrottle& throttle =
                JobDaemon::GetJobManager(EngineRegistry::Instance()).GetDeliveryThrottle();
            std::vector<AccountHost> accounts = AccountHosts();
            AddRules(throttle, accounts, *limits);
            CarryLastHour(throttle, accounts, log);
        }
        // The log's connections end here and the object with the block, before its file is deleted
        // below.
        log.CloseAllConnections();
    }
    // With an error code, a missing or undeletable file raises no exception and the step still
    // completes.
    std::error_code ignored;
    std::filesystem::remove(logPath, ignored);
    if (!keepChecker)
        std::filesystem::remove(checkerPath, ignored);
    StoreSchema(7);
}

} // namespace Upgrade
