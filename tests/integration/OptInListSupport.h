// A mailing list set up as its settings page sets it for double opt-in: its POP3 account is a
// Dovecot user's, its mail leaves through an outgoing account, and subscription requests with
// confirmation are switched on, the shipped confirmation request left as it is.
#pragma once

#include "applydaemon/LeadSettings.h"
#include "datalayer/BuiltInRuleSets.h"
#include "datalayer/CMailingList.h"
#include "datalayer/CRuleInMem.h"
#include "engine/EngineRegistry.h"
#include "receivedaemon/IncomingMailManager.h"
#include "receivedaemon/PopAccountBase.h"

#include "PopTestSupport.h"

#include <memory>
#include <optional>
#include <string>

namespace optintest {

struct OptInList {
    // The list's incoming account; the test lets it go before the stores close.
    std::unique_ptr<ReceiveDaemon::Account> incoming;
    DataLayer::CMailingList list;
};

// "Garden News", receiving as `user` (mode 0: what the rules handled leaves the server) and
// sending through `outgoing`; nothing when a step of the page fails (the last error says why).
inline std::optional<OptInList> AddOptInList(EngineRegistry& registry, const std::string& user,
                                             const std::string& outgoing)
{
    std::unique_ptr<ReceiveDaemon::Account> incoming = poptest::SaveAccount(
        GetIncomingMailManager(registry).GetAccountMapper(), "Garden", user, 0);
    DataLayer::CMailingLists& lists = registry.GetMailingLists();
    DataLayer::CMailingList list =
        lists.GetAt(DataLayer::CreateMailingList(lists, DataLayer::kindMailingList));
    list.SetName("Garden News");
    list.SetIntField(DataLayer::ListColumn::enabled, 1);
    list.SetIncomingAccountId(dynamic_cast<ReceiveDaemon::PopAccountBase&>(*incoming).GetId());
    list.SetOutgoingAccountIds(outgoing);
    // The page's order: the rules with the request, then double opt-in, then requests on.
    DataLayer::CRuleInMem addLead;
    DataLayer::CRuleInMem finalize;
    if (!ApplyDaemon::LoadAddLeadRules(list, addLead, finalize) ||
        !ApplyDaemon::SaveAddLeadRules(addLead, finalize, list) ||
        !ApplyDaemon::SetAddLeadConfirmation(true, list) ||
        !ApplyDaemon::SetAddLeadEnabled(true, list))
        return std::nullopt;
    return OptInList{std::move(incoming), list};
}

} // namespace optintest
