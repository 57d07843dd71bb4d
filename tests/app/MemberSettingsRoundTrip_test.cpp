// A subscriber's details kept: each control of the member sheet, opened from the list's
// Subscribers page as the program opens it, changed, confirmed with OK all the way up and read
// back; nothing else the program stores changes with it.
#include "ProgramStores.h"
#include "RoundTrip.h"

#include "lists/CListPropertySheet.h"

#include "../controls/QtTestApplication.h"

#include <gtest/gtest.h>

namespace {

using roundtrip::Row;

std::string Member(const std::string& column)
{
    return "members.db3 members#1 " + column;
}

// The way to the sheet of the subscriber with that address.
std::vector<std::string> Sheet(const std::string& email,
                               const std::vector<std::string>& further = {})
{
    std::vector<std::string> way = {"pages/subscribersPage/subscribers=" + email,
                                    "pages/subscribersPage/edit"};
    way.insert(way.end(), further.begin(), further.end());
    return way;
}

TEST(MemberSettingsRoundTrip, EveryControlOfTheMemberSheetKeepsWhatWasChosen)
{
    const std::string ann = "ann@example.com";
    const std::vector<Row> rows = {
        {"Newsletter", Sheet(ann), "pages/memberGeneralPage/fullName", "Ann Lee", {Member("last")}},
        {"Newsletter",
         Sheet(ann, {"pages/memberGeneralPage/nameDetails"}),
         "middle",
         "Marie",
         {Member("middle")}},
        {"Newsletter",
         Sheet(ann),
         "pages/memberGeneralPage/fullName",
         "Anne Marie Lee",
         {Member("first") + " == Anne"}},
        {"Newsletter",
         Sheet(ann),
         "pages/memberGeneralPage/notes",
         "Met at the fair",
         {Member("notes")}},
        {"Newsletter",
         Sheet(ann),
         "pages/memberGeneralPage/active",
         "off",
         {Member("is_active") + " == 0"}},
        // A field of the list's subscribers, then its value for this one.
        {"Newsletter",
         {"manageSubscriberFields"},
         "fields",
         "Company",
         {Member("_cust_Company"), "members.db3 members#2 _cust_Company"},
         {{"name", "Company"}, {"add", "press"}},
         {"manageSubscriberFields"},
         "fields"},
        {"Newsletter",
         Sheet(ann),
         "pages/memberFieldsPage/fields/field:Company",
         "Acme",
         {Member("_cust_Company") + " == Acme"}},
        {"Newsletter",
         Sheet(ann),
         "pages/memberGeneralPage/email",
         "ann@example.org",
         {Member("email"), Member("email_key")},
         {},
         Sheet("ann@example.org")},
    };
    roundtrip::RunRows(
        {{{"Newsletter", [] { EditListInSheet(Program().newsletter, 0, false, nullptr); }}},
         [] { return Program().Read(); }},
        rows);
}

} // namespace
