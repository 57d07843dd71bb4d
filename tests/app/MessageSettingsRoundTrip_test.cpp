// A list message's settings kept: the message editor's fields and its Advanced options, opened
// from the list sheet's links as the program opens them, changed, saved, confirmed with OK all
// the way up and read back; nothing else the program stores changes with it.
#include "ProgramStores.h"
#include "RoundTrip.h"

#include "lists/CListPropertySheet.h"

#include "../controls/QtTestApplication.h"

#include <gtest/gtest.h>

namespace {

using roundtrip::Row;

std::string Rule(int record, int column)
{
    return "1.RUL #" + std::to_string(record) + " column " + std::to_string(column);
}

// The unsubscribe reply's template, made when the reply is first saved.
std::string Goodbye(const std::string& column)
{
    return "messages.db3 templates#3 " + column;
}

void ShowNewsletter()
{
    EditListInSheet(Program().newsletter, 0, false, nullptr);
}

TEST(MessageSettingsRoundTrip, EveryFieldAndOptionOfAListMessageKeepsWhatWasChosen)
{
    // Subscription by mail switched on: its messages' links take clicks.
    roundtrip::WithDialog(
        &ShowNewsletter, {"pages/subscribePage/byEmail=on"}, [](QWidget&) {}, true);
    const std::string confirmation = "messages.db3 templates#1 mime";
    const std::vector<std::string> confirm = {"pages/subscribePage/confirmationMessage"};
    const std::vector<std::string> advanced = {"pages/subscribePage/confirmationMessage",
                                               "ID_ADVANCED"};
    const std::vector<Row> rows = {
        // The editor keeps its place on the screen the first time it closes.
        {"Newsletter",
         confirm,
         "from",
         "club@example.com",
         {confirmation, "Zoba.cfg [Message Editor] Height", "Zoba.cfg [Message Editor] Left",
          "Zoba.cfg [Message Editor] Top", "Zoba.cfg [Message Editor] Width"}},
        {"Newsletter", confirm, "replyTo", "desk@example.com", {confirmation}},
        {"Newsletter", confirm, "cc", "copy@example.com", {confirmation}},
        {"Newsletter", confirm, "bcc", "hidden@example.com", {confirmation}},
        {"Newsletter", confirm, "subject", "Please confirm", {confirmation}},
        {"Newsletter", confirm, "bodyArea/textEditor", "Reply to join.", {confirmation}},
        {"Newsletter", advanced, "returnPath", "bounces@example.com", {confirmation}},
        {"Newsletter", advanced, "high", "on", {confirmation}},
        // With a whole confirmation, double opt-in may be switched on.
        {"Newsletter",
         {},
         "pages/subscribePage/doubleOptIn",
         "on",
         {Rule(1, 2), Rule(3, 6), Rule(3, 13)}},
        // The unsubscribe reply, once unsubscribing by mail is on.
        {"Newsletter", {}, "pages/unsubscribePage/byEmail", "on", {Rule(6, 2)}},
        {"Newsletter",
         {"pages/unsubscribePage/replyMessage"},
         "subject",
         "Goodbye",
         {Goodbye("id"), Goodbye("uri") + " == 1.RUL.7.rte", Goodbye("mime"),
          Goodbye("deleted_at")}},
        {"Newsletter",
         {"pages/unsubscribePage/replyMessage", "ID_ADVANCED"},
         "addTrackingId",
         "on",
         {Goodbye("mime")}},
        {"Newsletter",
         {"pages/unsubscribePage/replyMessage", "ID_ADVANCED"},
         "low",
         "on",
         {Goodbye("mime")}},
    };
    roundtrip::RunRows({{{"Newsletter", &ShowNewsletter}}, [] { return Program().Read(); }}, rows);
}

} // namespace
