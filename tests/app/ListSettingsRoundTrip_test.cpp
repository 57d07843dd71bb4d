// A list's settings kept: each control of the list sheet's pages and of the dialogs they open,
// changed, confirmed with OK all the way up, and read back on opening the sheet again; nothing
// else the program stores changes with it.
#include "ProgramStores.h"
#include "RoundTrip.h"

#include "lists/CListPropertySheet.h"

#include "../controls/QtTestApplication.h"

#include <gtest/gtest.h>

namespace {

using roundtrip::Row;

std::string List(int record, int column)
{
    return "LISTS.CST #" + std::to_string(record) + " column " + std::to_string(column);
}

// A column of a rule of the list's built-in set; of a mailing list's, record 3 holds the filter of
// subscriptions, 8 the actions on them, 6 the unsubscription.
std::string Rule(int list, int record, int column)
{
    return std::to_string(list) + ".RUL #" + std::to_string(record) + " column " +
           std::to_string(column);
}

std::string ParseField(int rule, int record, int column)
{
    return "1.RUL." + std::to_string(rule) + ".rpf #" + std::to_string(record) + " column " +
           std::to_string(column);
}

std::string Field(int column)
{
    return "1.CFD #0 column " + std::to_string(column);
}

std::string FollowUp(int column)
{
    return "1.FLU #0 column " + std::to_string(column);
}

// A message's template: the confirmation and the autoresponder's reply are the first two.
std::string Template(int id, const std::string& column)
{
    return "messages.db3 templates#" + std::to_string(id) + " " + column;
}

roundtrip::Family ListSheets()
{
    return {{{"Newsletter", [] { EditListInSheet(Program().newsletter, 0, false, nullptr); }},
             {"Away", [] { EditListInSheet(Program().away, 0, false, nullptr); }}},
            [] { return Program().Read(); }};
}

namespace column = DataLayer::ListColumn;

TEST(ListSettingsRoundTrip, EveryControlOfTheListSheetKeepsWhatWasChosen)
{
    const std::string forward = "pages/subscribePage/forwardMessage";
    const std::string filter = "pages/subscribePage/mailFilter";
    const std::string parsing = "pages/subscribePage/parsing";
    const std::vector<Row> rows = {
        // General and its schedule.
        {"Newsletter", {}, "pages/generalPage/name", "Weekly News", {List(0, column::name)}},
        {"Newsletter",
         {},
         "pages/generalPage/description",
         "Notes for readers",
         {List(0, column::description)}},
        {"Newsletter", {}, "pages/generalPage/enabled", "off", {List(0, column::enabled)}},
        {"Newsletter",
         {"pages/generalPage/schedule"},
         "certainTimes",
         "on",
         {List(0, column::scheduleInUse)}},
        {"Newsletter",
         {"pages/generalPage/schedule"},
         "between",
         "on",
         {List(0, column::windowInUse)}},
        {"Newsletter",
         {"pages/generalPage/schedule"},
         "fromTime",
         "08:30",
         {List(0, column::windowStart) + " == 08:30"}},
        {"Newsletter",
         {"pages/generalPage/schedule"},
         "toTime",
         "17:45",
         {List(0, column::windowEnd) + " == 17:45"}},
        {"Newsletter",
         {"pages/generalPage/schedule"},
         "wednesday",
         "off",
         {List(0, column::weekdays) + " == 123"}},
        // Mail Settings and its bounce classes.
        {"Newsletter",
         {},
         "pages/incomingAccount",
         "Orders",
         {List(0, column::incomingAccount) + " == 2"}},
        {"Newsletter", {}, "pages/handleBounces", "on", {List(0, column::bounceHandling)}},
        {"Newsletter",
         {"pages/bounceHandling"},
         "temporary",
         "on",
         {List(0, column::bounceClasses) + " == 4"}},
        {"Newsletter",
         {"pages/bounceHandling"},
         "blocked",
         "on",
         {List(0, column::bounceClasses) + " == 6"}},
        {"Newsletter", {}, "pages/replyTo", "on", {List(0, column::senderHeader) + " == Reply-To"}},
        {"Newsletter",
         {},
         "pages/loopAddress",
         "loops@example.com",
         {List(0, column::loopRedirectAddress)}},
        {"Newsletter", {}, "pages/redirectLoops", "on", {List(0, column::loopRedirect)}},
        {"Newsletter", {}, "pages/detectLoops", "off", {List(0, column::loopDetection) + " == 0"}},
        {"Newsletter",
         {},
         "pages/primaryServer",
         "smtp2.example.com",
         {List(0, column::outgoingAccounts)}},
        {"Newsletter",
         {},
         "pages/secondaryServer",
         "smtp.example.com",
         {List(0, column::outgoingAccounts)}},
        // Subscribe: its rules switched on (the confirmation always asks for a tracking id, so
        // that the reply to it is known), then the actions' dialogs.
        {"Newsletter",
         {},
         "pages/subscribePage/byEmail",
         "on",
         {Rule(1, 2, 2), Rule(1, 3, 2), Rule(1, 3, 31), "messages.db3 templates#1 mime"}},
        {"Newsletter", {}, "pages/subscribePage/forward", "on", {Rule(1, 8, 12)}},
        {"Newsletter",
         {forward},
         "subject",
         "Joined",
         {Rule(1, 8, 48), Rule(1, 8, 51)},
         {{"subjectOverride", "on"}}},
        {"Newsletter",
         {forward},
         "from",
         "desk@example.com",
         {Rule(1, 8, 24), Rule(1, 8, 25)},
         {{"fromOverride", "on"}}},
        {"Newsletter",
         {forward},
         "replyTo",
         "help@example.com",
         {Rule(1, 8, 26), Rule(1, 8, 27)},
         {{"replyToOverride", "on"}}},
        {"Newsletter",
         {forward},
         "to",
         "boss@example.com",
         {Rule(1, 8, 28), Rule(1, 8, 29)},
         {{"toOverride", "on"}}},
        {"Newsletter",
         {forward},
         "returnPath",
         "bounce@example.com",
         {Rule(1, 8, 53), Rule(1, 8, 54)},
         {{"returnPathOverride", "on"}}},
        {"Newsletter", {forward}, "sign", "on", {Rule(1, 8, 42)}},
        {"Newsletter", {forward}, "plainText", "on", {Rule(1, 8, 34)}},
        {"Newsletter", {forward}, "strip", "on", {Rule(1, 8, 35)}},
        {"Newsletter", {forward}, "wireless", "on", {Rule(1, 8, 36)}},
        {"Newsletter", {forward}, "addHeader", "on", {Rule(1, 8, 38)}},
        {"Newsletter", {forward}, "addFooter", "on", {Rule(1, 8, 37)}},
        {"Newsletter",
         {"pages/subscribePage/forwardAddresses"},
         "list",
         "boss@example.com",
         {"1.RUL.9.foa #0 column 1"}},
        // The mail filter remembers its sample message in the settings.
        {"Newsletter",
         {filter, "matchingMessages=on", "subjectWordsLink"},
         "list",
         "welcome",
         {Rule(1, 3, 9), "1.RUL.4.suw #0 column 1", "Zoba.cfg [ParseField] Sample"}},
        {"Newsletter",
         {filter, "toAddressesLink"},
         "list",
         "list@example.com",
         {Rule(1, 3, 10), "1.RUL.4.toa #0 column 1"}},
        {"Newsletter",
         {filter, "bodyWordsLink"},
         "list",
         "join",
         {Rule(1, 3, 8), "1.RUL.4.bow #0 column 1"}},
        {"Newsletter", {filter}, "matchAny", "on", {Rule(1, 3, 70)}},
        // A parse field reads into both subscribe rules; a field it names that subscribers do not
        // have yet is made for them.
        {"Newsletter",
         {parsing, "add"},
         "saveAs",
         "First-Name",
         {ParseField(3, 0, 1) + " == First-Name", ParseField(3, 0, 2),
          ParseField(3, 0, 3) + " == ^[[:blank:]]*Name[[:blank:]]*:[[:blank:]]*(.*?)[[:blank:]]*$",
          ParseField(3, 0, 4), ParseField(3, 0, 5), ParseField(3, 0, 6), ParseField(4, 0, 1),
          ParseField(4, 0, 2), ParseField(4, 0, 3), ParseField(4, 0, 4), ParseField(4, 0, 5),
          ParseField(4, 0, 6)},
         {{"lookFor", "Name"}},
         {parsing, "parseFields=First-Name", "edit"}},
        {"Newsletter",
         {parsing, "add", "advanced=on"},
         "regex",
         "^City: (.*)$",
         {ParseField(3, 1, 1) + " == City", ParseField(3, 1, 2),
          ParseField(3, 1, 3) + " == ^City: (.*)$", ParseField(3, 1, 4) + " == $1",
          ParseField(3, 1, 5), ParseField(3, 1, 6), ParseField(4, 1, 1), ParseField(4, 1, 2),
          ParseField(4, 1, 3), ParseField(4, 1, 4), ParseField(4, 1, 5), ParseField(4, 1, 6),
          "members.db3 members#1 _cust_City", "members.db3 members#2 _cust_City"},
         {{"saveAs", "City"}, {"format", "$1"}},
         {parsing, "parseFields=City", "edit"}},
        // A new message to other addresses: editing it switches its sending on. The message editor
        // keeps its place on the screen the first time it closes.
        {"Newsletter",
         {"pages/subscribePage/newMessage"},
         "subject",
         "New reader",
         {Rule(1, 8, 39), Template(3, "id"), Template(3, "uri") + " == 1.RUL.9.mts",
          Template(3, "mime"), Template(3, "deleted_at"), "Zoba.cfg [Message Editor] Height",
          "Zoba.cfg [Message Editor] Left", "Zoba.cfg [Message Editor] Top",
          "Zoba.cfg [Message Editor] Width"},
         {{"from", "desk@example.com"}}},
        {"Newsletter",
         {"pages/subscribePage/newAddresses"},
         "list",
         "office@example.com",
         {"1.RUL.9.sma #0 column 1"}},
        // Leaving and joining other lists.
        {"Newsletter",
         {"pages/subscribePage/otherListsLink"},
         "lists",
         "Tea",
         {Rule(1, 8, 56), Rule(1, 8, 71)}},
        // Custom fields of the list.
        {"Newsletter",
         {"pages/customFieldsPage/add"},
         "value",
         "Corner Shop",
         {Field(1) + " == Shop", Field(2) + " == Corner Shop", Field(3) + " == 0", Field(4),
          Field(5), Field(6)},
         {{"name", "Shop"}},
         {"pages/customFieldsPage/customFields=Shop", "pages/customFieldsPage/edit"}},
        {"Newsletter",
         {"pages/customFieldsPage/customFields=Shop", "pages/customFieldsPage/edit"},
         "html",
         "on",
         {Field(3) + " == 1"}},
        // Follow-up messages: one with its message, then its interval, kept in minutes.
        {"Newsletter",
         {"pages/followUpsPage/add", "name=Day one", "interval=2", "message"},
         "subject",
         "Welcome",
         {FollowUp(1) + " == Day one", FollowUp(2), FollowUp(3), FollowUp(4) + " == 2",
          Template(4, "id"), Template(4, "uri"), Template(4, "mime"), Template(4, "deleted_at")},
         {{"from", "news@example.com"}},
         {"pages/followUpsPage/followUps=Day one", "pages/followUpsPage/edit", "message"}},
        {"Newsletter",
         {"pages/followUpsPage/followUps=Day one", "pages/followUpsPage/edit"},
         "unit",
         "days",
         {FollowUp(4) + " == 2880"}},
        // Unsubscribe.
        {"Newsletter", {}, "pages/unsubscribePage/byEmail", "on", {Rule(1, 6, 2)}},
        {"Newsletter", {}, "pages/unsubscribePage/blockSender", "on", {Rule(1, 6, 58)}},
        {"Newsletter", {}, "pages/unsubscribePage/forward", "on", {Rule(1, 6, 12)}},
        {"Newsletter",
         {"pages/unsubscribePage/otherListsLink"},
         "lists",
         "Tea",
         {Rule(1, 6, 73), Rule(1, 6, 74)}},
        // The autoresponder's Reply page and its throttle.
        // A limited reply keeps who was answered when.
        {"Away",
         {"pages/replyPage/throttleLink"},
         "hourly",
         "on",
         {Rule(2, 1, 72) + " == 3600", Rule(2, 4, 5)}},
        {"Away", {}, "pages/replyPage/throttled", "off", {Rule(2, 1, 72) + " == 0", Rule(2, 4, 5)}},
        {"Away", {}, "pages/replyPage/forward", "on", {Rule(2, 4, 12)}},
        {"Away", {}, "pages/generalPage/name", "Away Notice", {List(1, column::name)}},
    };
    roundtrip::RunRows(ListSheets(), rows);
}

} // namespace
