// Every box that takes a number, opened as the program opens it and typed into as a person types:
// a number within the box's range is stored as typed; anything else (a number past either end,
// past 2^31 or 2^32, letters, nothing) is refused with a message that gives the range, and
// nothing is stored.
#include "DialogWay.h"
#include "PersonControls.h"
#include "ProgramStores.h"

#include "controls/MessageTip.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "../controls/QtTestApplication.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

namespace {

using roundtrip::StoredValues;

struct Box {
    std::string window;
    std::vector<std::string> way; // the last step opens the dialog that holds the box
    std::string box;
    std::int64_t lowest;
    std::int64_t highest;
    // Where the number is stored; a "*" stands for the id of a new row.
    std::string place;
    std::int64_t storedPerUnit = 1; // a count of hours, days or weeks is stored in minutes
};

std::string Setting(const std::string& section, const std::string& key)
{
    return "Zoba.cfg [" + section + "] " + key;
}

std::string Server(const std::string& key)
{
    return "smtp/account.cfg [Configuration] " + key;
}

// Each end, a step past it, 2^31, 2^32 + 1, letters and an empty box.
std::vector<std::string> Typed(const Box& box)
{
    return {std::to_string(box.lowest - 1),
            std::to_string(box.lowest),
            std::to_string(box.highest),
            std::to_string(box.highest + 1),
            "2147483648",
            "4294967297",
            "abc",
            ""};
}

bool Takes(const Box& box, const std::string& typed)
{
    if (typed.empty() || typed.find_first_not_of("-0123456789") != std::string::npos)
        return false;
    const std::int64_t number = std::stoll(typed);
    return number >= box.lowest && number <= box.highest;
}

bool Holds(const StoredValues& values, const std::string& place, const std::string& value)
{
    const auto star = place.find('*');
    for (const auto& [stored, text] : values)
        if (text == value &&
            (star == std::string::npos ? stored == place
                                       : stored.starts_with(place.substr(0, star)) &&
                                             stored.ends_with(place.substr(star + 1))))
            return true;
    return false;
}

QString Refusal(QWidget& dialog)
{
    // The tip has no meta-object of its own: findChildren would take any widget for it.
    for (QWidget* child : dialog.findChildren<QWidget*>())
        if (const auto* tip = dynamic_cast<const CMessageTip*>(child);
            tip && !tip->Message().isEmpty())
            return tip->Message();
    return {};
}

void Type(const Box& box, const std::string& typed)
{
    SCOPED_TRACE(box.window + " > " + box.box + " = \"" + typed + "\"");
    const bool takes = Takes(box, typed);
    const StoredValues before = Program().Read();
    bool refused = false;
    QString refusal;
    const auto typeAndConfirm = [&](QWidget& dialog) {
        QWidget* field = roundtrip::FindControl(dialog, QString::fromStdString(box.box));
        ASSERT_NE(field, nullptr);
        roundtrip::Change(*field, QString::fromStdString(typed));
        if (takes)
            return; // confirmed all the way up
        roundtrip::PressClosing(dialog, true);
        refused = dialog.isVisible();
        refusal = Refusal(dialog);
        EXPECT_EQ(QApplication::focusWidget(), field) << "the keyboard goes to the box at fault";
    };
    EXPECT_TRUE(roundtrip::WithDialog(SettingsWindows().at(box.window), box.way, typeAndConfirm, takes));
    const StoredValues after = Program().Read();
    if (takes) {
        EXPECT_TRUE(Holds(after, box.place, std::to_string(std::stoll(typed) * box.storedPerUnit)))
            << box.place;
        return;
    }
    EXPECT_TRUE(refused) << "OK took it";
    EXPECT_NE(refusal.toStdString().find(" from " + std::to_string(box.lowest) + " to " +
                                         std::to_string(box.highest) + "."),
              std::string::npos)
        << "the message gives the range: " << refusal.toStdString();
    EXPECT_EQ(roundtrip::ChangedPlaces(before, after), std::set<std::string>{});
}

TEST(NumberBoxes, EveryBoxStoresANumberWithinItsRangeAsTypedAndRefusesAnyOther)
{
    Program();
    // The log size box is open to typing only while the log is kept and limited.
    SetSettingInt(1, Settings::Service::EnableLogging);
    SetSettingInt(1, Settings::Service::LimitLogSize);
    AddCompleteFollowUp("Day one");
    const std::vector<std::string> incoming = {"incomingPage/accounts=Lists", "incomingPage/edit",
                                               "moreSettings"};
    const std::vector<std::string> outgoing = {"pages=Outgoing Mail",
                                               "outgoingPage/servers=smtp.example.com",
                                               "outgoingPage/edit", "moreSettings"};
    std::vector<std::string> sendingLimit = outgoing;
    sendingLimit.push_back("pages/limitsPage/addRule");
    const std::vector<std::string> inMinutes = {"pages/followUpsPage/followUps=Day one",
                                                "pages/followUpsPage/edit", "unit=minutes"};
    const std::vector<std::string> inWeeks = {"pages/followUpsPage/followUps=Day one",
                                              "pages/followUpsPage/edit", "unit=weeks"};
    const std::int64_t most = 2147483647;
    const Box boxes[] = {
        {"Options",
         {"pages=Mail Settings"},
         "pages/mailSettingsPage/period",
         1,
         most,
         Setting("Service", "Period")},
        {"Setup", {}, "period", 1, most, Setting("Service", "Period")},
        {"Options",
         {"pages=Mail Settings"},
         "pages/mailSettingsPage/retries",
         0,
         most,
         Setting("Service", "OutgoingRetryCount")},
        {"Options",
         {"pages=Other"},
         "pages/otherPage/maxLogSize",
         1,
         most,
         Setting("Service", "MaxLogSize")},
        {"Options",
         {"pages=Other", "pages/otherPage/maintenance"},
         "debugLevel",
         0,
         most,
         Setting("Execution", "DebugMode")},
        {"Mail Settings", incoming, "port", 1, 65535, "incoming.db3 accounts#1 port"},
        {"Mail Settings", outgoing, "pages/connectionPage/port", 1, 65535, Server("Port")},
        {"Mail Settings", outgoing, "pages/connectionPage/maxConnections", 1, 50,
         Server("MaxConnections")},
        {"Mail Settings", outgoing, "pages/connectionPage/reconnectEvery", 1, most,
         Server("MaxMessagesPerConnection")},
        {"Mail Settings", sendingLimit, "maxMessages", 1, most,
         "jobs.db3 throttle_rules#* max_delivery_count"},
        {"Newsletter", inMinutes, "interval", 0, most, "1.FLU #0 column 4"},
        {"Newsletter", inWeeks, "interval", 0, most / 10080, "1.FLU #0 column 4", 10080},
    };
    for (const Box& box : boxes)
        for (const std::string& typed : Typed(box))
            Type(box, typed);
}

} // namespace
