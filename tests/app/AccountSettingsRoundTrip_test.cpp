// The mail accounts' settings kept: each control of the incoming and outgoing account dialogs and
// of their advanced pages, opened from the Mail Settings sheet as the program opens them, changed,
// confirmed with OK all the way up and read back; nothing else the program stores changes with it.
#include "ProgramStores.h"
#include "RoundTrip.h"

#include "mailaccounts/MailSettingsSheet.h"

#include "../controls/QtTestApplication.h"

#include <gtest/gtest.h>

namespace {

using roundtrip::Row;

std::string Inbox(int id, const std::string& column)
{
    return "incoming.db3 accounts#" + std::to_string(id) + " " + column;
}

std::string Server(const std::string& server, const std::string& key)
{
    return server + "/account.cfg [Configuration] " + key;
}

std::string Throttle(const std::string& column)
{
    return "jobs.db3 throttle_rules#1 " + column;
}

std::vector<std::string> Then(std::vector<std::string> way, const std::string& step)
{
    way.push_back(step);
    return way;
}

roundtrip::Family MailSettings()
{
    Program();
    return {{{"Mail Settings", [] { ShowMailSettingsSheet(false, nullptr); }}},
            [] { return Program().Read(); }};
}

TEST(AccountSettingsRoundTrip, EveryControlOfAnIncomingAccountKeepsWhatWasChosen)
{
    const std::vector<std::string> lists = {"incomingPage/accounts=Lists", "incomingPage/edit"};
    const std::vector<std::string> advanced = Then(lists, "moreSettings");
    const std::vector<Row> rows = {
        {"Mail Settings", lists, "emailAddress", "news@example.org", {Inbox(1, "email_address")}},
        {"Mail Settings", lists, "hostName", "pop.example.org", {Inbox(1, "host_name")}},
        {"Mail Settings", lists, "login", "reader", {Inbox(1, "login")}},
        {"Mail Settings",
         lists,
         "password",
         "s3cret",
         {Inbox(1, "password") + " == sealed s3cret"}},
        {"Mail Settings", lists, "dontLeaveTriggering", "on", {Inbox(1, "mode") + " == 1"}},
        {"Mail Settings", lists, "leaveCopies", "off", {Inbox(1, "mode") + " == 0"}},
        {"Mail Settings", advanced, "port", "1110", {Inbox(1, "port") + " == 1110"}},
        {"Mail Settings", advanced, "timeout", "90", {Inbox(1, "timeout")}},
        {"Mail Settings", advanced, "forwardUnhandled", "on", {Inbox(1, "mode") + " == 4"}},
        {"Mail Settings",
         Then(advanced, "forwardAddresses"),
         "list",
         "desk@example.com",
         {Inbox(1, "forward_address_list") + " == desk@example.com"}},
        {"Mail Settings",
         advanced,
         "displayName",
         "News inbox",
         {Inbox(1, "display_name")},
         {},
         {"incomingPage/accounts=News inbox", "incomingPage/edit", "moreSettings"}},
        // The kinds of account.
        {"Mail Settings",
         {"incomingPage/accounts=Orders", "incomingPage/edit"},
         "accountType",
         "POP3 - SSL",
         {Inbox(2, "type") + " == class ReceiveDaemon::SecurePopAccount", Inbox(2, "port")}},
        {"Mail Settings",
         {"incomingPage/accounts=Orders", "incomingPage/edit"},
         "accountType",
         "Gmail",
         // Gmail's address is the login's.
         {Inbox(2, "type") + " == class ReceiveDaemon::GmailAccount",
          Inbox(2, "host_name") + " == pop.gmail.com", Inbox(2, "email_address")}},
    };
    roundtrip::RunRows(MailSettings(), rows);
}

TEST(AccountSettingsRoundTrip, EveryControlOfAnOutgoingServerKeepsWhatWasChosen)
{
    const std::vector<std::string> first = {
        "pages=Outgoing Mail", "outgoingPage/servers=smtp.example.com", "outgoingPage/edit"};
    const std::vector<std::string> advanced = Then(first, "moreSettings");
    const std::vector<Row> rows = {
        {"Mail Settings",
         first,
         "password",
         "s3cret",
         {Server("smtp", "Authorization") + " == True", Server("smtp", "Login"),
          Server("smtp", "Password") + " == sealed s3cret"},
         {{"authorization", "on"}, {"login", "sender"}}},
        {"Mail Settings", first, "authorization", "off", {Server("smtp", "Authorization")}},
        // The advanced settings show the host as the name of a server without one, and their OK
        // stores what they show: from then on the server keeps that name.
        {"Mail Settings",
         advanced,
         "pages/connectionPage/port",
         "587",
         {Server("smtp", "Port"), Server("smtp", "DisplayName") + " == smtp.example.com"}},
        {"Mail Settings",
         advanced,
         "pages/connectionPage/timeout",
         "120",
         {Server("smtp", "Timeout")}},
        {"Mail Settings",
         advanced,
         "pages/connectionPage/maxConnections",
         "4",
         {Server("smtp", "MaxConnections")}},
        {"Mail Settings",
         advanced,
         "pages/connectionPage/reconnectEvery",
         "50",
         {Server("smtp", "MaxMessagesPerConnection")}},
        {"Mail Settings",
         advanced,
         "pages/limitsPage/domainFilter",
         "example.org",
         {Server("smtp", "UseDomainFilter") + " == True", Server("smtp", "DomainFilter")},
         {{"pages/limitsPage/useDomainFilter", "on"}}},
        // Another kind of server starts from empty fields.
        {"Mail Settings",
         {"pages=Outgoing Mail", "outgoingPage/servers=smtp2.example.com", "outgoingPage/edit"},
         "hostName",
         "smtp2.example.com",
         {Server("smtp2", "SecureConnection") + " == True", Server("smtp2", "Port")},
         {{"deliveryMethod", "SMTP Server - SSL"}}},
        // Logging in to a POP3 account before sending.
        {"Mail Settings",
         Then(first, "popAccount"),
         "popPassword",
         "pw",
         {Server("smtp", "PopAuth") + " == True", Server("smtp", "PopHostName"),
          Server("smtp", "PopLogin"), Server("smtp", "PopPassword") + " == sealed pw"},
         {{"popHostName", "pop.example.com"}, {"popLogin", "sender"}}},
        {"Mail Settings", first, "popAuth", "off", {Server("smtp", "PopAuth") + " == False"}},
        // A limit of the server's own, kept with the job store's throttle.
        {"Mail Settings",
         Then(advanced, "pages/limitsPage/addRule"),
         "maxMessages",
         "100",
         {Throttle("id"), Throttle("key"), Throttle("max_delivery_count") + " == 100",
          Throttle("time_unit_minutes") + " == 1"},
         {{"timeUnit", "minute"}},
         Then(Then(advanced, "pages/limitsPage/rules=100"), "pages/limitsPage/editRule")},
        // A name of the server's own: a later change of its host leaves it.
        {"Mail Settings",
         advanced,
         "pages/generalPage/displayName",
         "Relay",
         {Server("smtp", "DisplayName") + " == Relay"},
         {},
         {"pages=Outgoing Mail", "outgoingPage/servers=Relay", "outgoingPage/edit",
          "moreSettings"}},
        {"Mail Settings",
         {"pages=Outgoing Mail", "outgoingPage/servers=Relay", "outgoingPage/edit"},
         "hostName",
         "relay.example.com",
         {Server("smtp", "HostName")}},
        // Gmail's server is named after the login; its port and security are the SSL server's.
        {"Mail Settings",
         {"pages=Outgoing Mail", "outgoingPage/servers=smtp2.example.com", "outgoingPage/edit"},
         "accountPassword",
         "app-pw",
         {Server("smtp2", "Authorization") + " == True",
          Server("smtp2", "HostName") + " == smtp.gmail.com",
          Server("smtp2", "Login") + " == club@gmail.com",
          Server("smtp2", "Password") + " == sealed app-pw",
          Server("smtp2", "Timeout") + " == 180"},
         {{"deliveryMethod", "Gmail"}, {"accountLogin", "club@gmail.com"}},
         {"pages=Outgoing Mail", "outgoingPage/servers=club@gmail.com (Gmail)",
          "outgoingPage/edit"}},
        // Direct delivery asks the DNS server given.
        {"Mail Settings",
         {"pages=Outgoing Mail", "outgoingPage/servers=club@gmail.com (Gmail)",
          "outgoingPage/edit"},
         "dnsServer",
         "192.0.2.53",
         {Server("smtp2", "SendMethod") + " == DirectMessageSender",
          Server("smtp2", "DnsHostAddress"), Server("smtp2", "SecureConnection") + " == False",
          Server("smtp2", "Timeout")},
         {{"deliveryMethod", "Direct delivery"}},
         {"pages=Outgoing Mail", "outgoingPage/servers=192.0.2.53", "outgoingPage/edit"}},
    };
    roundtrip::RunRows(MailSettings(), rows);
}

} // namespace
