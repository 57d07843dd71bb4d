// Merge variables filled from a message, a mailing list over real list files and a member record:
// every value as one table, the name parts of sender and recipient under the name settings, the
// date and time formats, header summaries without some fields, values from mail inserted as
// they stand, and the reserved names.
#include "engine/DataFieldValues.h"
#include "engine/ReservedDataFieldNames.h"
#include "engine/TemplateRepository.h"

#include "datalayer/MergeVariables.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "support/TestSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace pt = boost::posix_time;
using DataLayer::CMailingList;
using DataLayer::CMailingLists;

// The sender is in lower case with a double space, to tell the raw "From" value from the tidied
// name parts. There are two recipients, of which the first has no name, and the subject contains a
// variable that must survive as text.
const char* const kMessageText = "From: \"ann marie  van dyke\" <Ann@Example.com>\n"
                                 "To: bob@example.org, Carl <c@example.org>\n"
                                 "Reply-To: replies@example.com\n"
                                 "CC: copy@example.net\n"
                                 "Subject: Hello $(List-Name)\n"
                                 "Date: Mon, 1 Jan 2024 10:00:00 +0000\n"
                                 "\n"
                                 "Body\n";

// The second "Received" field is folded onto a continuation line with a tab. The summaries are
// expected to unfold it into one line, with a single space in place of the break and the tab.
const char* const kOptInHeaders = "Received: from mx.example.org by in.example.com\n"
                                  "Received: from pc.example.org\n"
                                  "\tby mx.example.org\n"
                                  "From: Zoe <zoe@example.org>\n"
                                  "To: news@example.com\n"
                                  "Date: Tue, 2 Jan 2024 08:00:00 +0000\n"
                                  "Subject: subscribe\n";

// Merge variables live in one map shared by the whole process, so each test starts by clearing it;
// otherwise values left by an earlier test could satisfy a lookup.
class DataFields : public testing::Test {
protected:
    void SetUp() override { ClearVariables(); }
    // Settings outlive a test as well. The tests that change none count on these values, for
    // example "Friend" for a recipient without a name.
    void TearDown() override
    {
        SetSettingInt(1, Settings::Service::CapitalizeNames);
        SetSettingString("Friend", Settings::Service::SubstituteName);
        SetSettingString("%Y-%m-%d", Settings::Service::PmDateFormat);
        SetSettingString("%Y-%m-%d %H:%M:%S", Settings::Service::PmTimeFormat);
    }

    // Gives the list three custom fields: one in HTML that refers to a list variable, one deleted
    // again, and a plain one added after the deletion.
    CMailingList MakeList()
    {
        CMailingList list = lists_.GetAt(lists_.Append(true));
        list.SetName("Club News");
        list.SetField(DataLayer::ListColumn::usage, "Monthly news of the club");
        AddCustomField(list, "Company", "<b>ACME</b> for $(List-Name)", true);
        AddCustomField(list, "Gone", "deleted", false);
        // "Company" is at index 0, so index 1 is "Gone". Deleting it before "Phone" is added
        // checks that a gap does not hide the fields after it.
        list.GetCustomFields().GetAt(1).Delete();
        AddCustomField(list, "Phone", "555-0100", false);
        return list;
    }

    static void AddCustomField(const CMailingList& list, const std::string& name,
                               const std::string& value, bool html)
    {
        DataLayer::CCustomFields fields = list.GetCustomFields();
        DataLayer::CCustomField field = fields.GetAt(fields.Append(true));
        field.SetName(name);
        field.SetValue(value);
        field.SetHtml(html);
    }

    // "Referrer" holds "$(Phone)", the name of a real list field, to show that a member's value is
    // not expanded. The date, 5 March 2024 at 14:07:09, has one-digit parts and an afternoon hour,
    // so padding and the 24-hour clock both show.
    static MemberDaemon::MemberRecord MakeMember(const std::string& optInHeaders)
    {
        MemberDaemon::MemberRecord member;
        member.SetEmail("zoe@example.org");
        member.SetCustomField("Shoe-Size", "38");
        member.SetCustomField("Referrer", "$(Phone)");
        member.SetOptInHeaders(optInHeaders);
        member.SetSubscribedAt(
            pt::ptime(boost::gregorian::date(2024, 3, 5), pt::time_duration(14, 7, 9)));
        return member;
    }

    static CMessage ParsedMessage(const std::string& text)
    {
        CMessage message;
        message.Parse(text);
        return message;
    }

    // The order of these members matters: the database and the list file are placed in the folder,
    // and the lists are given a pointer to the templates. Destruction runs in reverse, so the
    // lists go before the templates they point to.
    std::filesystem::path folder_ = testsupport::MakeScratchFolder("lists");
    TemplateRepository templates_{folder_ / "messages.db3"};
    CMailingLists lists_{folder_ / "LISTS.CST", false, &templates_, nullptr};
};

TEST_F(DataFields, EveryValueOfMessageListAndMember)
{
    // The three calls add to the same map, each with its own names, so the table below can check
    // them together.
    SetMessageVariables(ParsedMessage(kMessageText));
    SetListVariables(MakeList());
    SetSubscriptionVariables(MakeMember(kOptInHeaders));

    // Compared with the input, the folded field is joined and the line break at the very end is
    // gone.
    const std::string allHeaders = "Received: from mx.example.org by in.example.com\n"
                                   "Received: from pc.example.org by mx.example.org\n"
                                   "From: Zoe <zoe@example.org>\n"
                                   "To: news@example.com\n"
                                   "Date: Tue, 2 Jan 2024 08:00:00 +0000\n"
                                   "Subject: subscribe";
    const std::string basicHeaders = "From: Zoe <zoe@example.org>\n"
                                     "To: news@example.com\n"
                                     "Date: Tue, 2 Jan 2024 08:00:00 +0000\n"
                                     "Subject: subscribe";
    const std::string receivedHeaders = "Received: from mx.example.org by in.example.com\n"
                                        "Received: from pc.example.org by mx.example.org";
    struct Case {
        const char* name;
        std::string value;
        int html;
    };
    const Case cases[] = {
        {"From", "ann marie  van dyke <Ann@Example.com>", 0}, // as the message holds it
        {"To", "bob@example.org, Carl <c@example.org>", 0},
        {"Reply-To", "replies@example.com", 0},
        {"Subject", "Hello $(List-Name)", 0},
        {"CC", "copy@example.net", 0},
        {"From-Name", "Ann Marie Van Dyke", 0},
        {"From-First-Name", "Ann", 0},
        {"From-Middle-Name", "Marie", 0},
        {"From-Last-Name", "Van Dyke", 0},
        {"From-Email", "Ann@Example.com", 0},
        {"To-Name", "Friend", 0},
        {"To-First-Name", "Friend", 0},
        {"To-Middle-Name", "", 0},
        {"To-Last-Name", "", 0},
        {"To-Email", "bob@example.org", 0},
        {"Date", "Mon, 1 Jan 2024 10:00:00 +0000", 0},
        {"List-Name", "Club News", 0},
        {"List-Usage", "Monthly news of the club", 0},
        {"List-Description", "Monthly news of the club", 0},
        {"Company", "<b>ACME</b> for $(List-Name)", 1},
        {"Phone", "555-0100", 0},
        {"Shoe-Size", "38", 0},
        {"Referrer", "$(Phone)", 0},
        {"Opt-In-All-Headers", allHeaders, 0},
        {"Subscribe-All-Headers", allHeaders, 0},
        {"Opt-In-Basic-Headers", basicHeaders, 0},
        {"Subscribe-Basic-Headers", basicHeaders, 0},
        {"Opt-In-Received-Headers", receivedHeaders, 0},
        {"Subscribe-Received-Headers", receivedHeaders, 0},
        {"Subscribe-Date", "2024-03-05", 0},
        {"Subscribe-Time", "2024-03-05 14:07:09", 0},
    };
    VariableMap& variables = GetVariables();
    for (const Case& c : cases) {
        auto found = variables.find(c.name);
        // Has to be an ASSERT: the lines below dereference the iterator, which is not allowed for
        // end().
        ASSERT_NE(found, variables.end()) << c.name;
        EXPECT_EQ(found->second.value, c.value) << c.name;
        EXPECT_EQ(found->second.html, c.html) << c.name;
    }
    EXPECT_EQ(variables.count("Gone"), 0u) << "a deleted custom field";
    for (const char* name : {"Rand", "Rand1", "Rand2", "Rand3"}) {
        std::string value = GetVariable(name);
        // Stops here on an empty value, because std::stol throws when it is given no digits.
        ASSERT_FALSE(value.empty()) << name;
        EXPECT_LE(std::stol(value), 32767L) << name;
        // Digits alone are accepted, so a minus sign, which would pass the upper bound above,
        // fails here.
        EXPECT_EQ(value.find_first_not_of("0123456789"), std::string::npos) << name;
    }
}

TEST_F(DataFields, ValuesFromMailAreInsertedAsTheyStandAndTheListsAreExpanded)
{
    SetMessageVariables(ParsedMessage(kMessageText));
    SetListVariables(MakeList());
    SetSubscriptionVariables(MakeMember(kOptInHeaders));

    std::string text = "$(Subject) | $(Company) | $(Referrer)";
    // The false asks for plain text, so the HTML field loses its tags and becomes "ACME". Its
    // "$(List-Name)" is expanded because it comes from the list, whereas the same text in the
    // subject and the member's "$(Phone)" stay as they are.
    ExpandVariables(text, false);
    EXPECT_EQ(text, "Hello $(List-Name) | ACME for Club News | $(Phone)");
}

TEST_F(DataFields, NamePartsOfSenderAndRecipient)
{
    struct Case {
        const char* from;
        int capitalize;
        const char* substitute;
        const char* first;
        const char* middle;
        const char* last;
        const char* full;
    };
    // The first word is the first name, the second the middle name and the rest the last name;
    // with two words the middle stays empty. Capitalising also lowers the other letters, "ZOË" to
    // "Zoë". Without a name the substitute is split and capitalised in the same way, and when that
    // is empty too, the part before the @ is used.
    const Case cases[] = {
        {"ann marie van dyke <a@example.org>", 1, "Friend", "Ann", "Marie", "Van Dyke",
         "Ann Marie Van Dyke"},
        {"\"  ann \t  lee \" <a@example.org>", 1, "Friend", "Ann", "", "Lee", "Ann Lee"},
        {"ZOË <z@example.org>", 1, "Friend", "Zoë", "", "", "Zoë"},
        {"McDONALD old <m@example.org>", 0, "Friend", "McDONALD", "", "old", "McDONALD old"},
        {"a@example.org", 1, "Friend", "Friend", "", "", "Friend"},
        {"a@example.org", 1, "dear reader", "Dear", "", "Reader", "Dear Reader"},
        {"john.doe@example.org", 1, "", "John.doe", "", "", "John.doe"},
        {"john.doe@example.org", 0, "", "john.doe", "", "", "john.doe"},
        {"", 1, "Friend", "Friend", "", "", "Friend"},
        {"", 1, "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.from << " / " << c.capitalize << " / " << c.substitute);
        // Both settings go in before SetMessageVariables, which works out the name parts; the loop
        // below merely reads the results.
        SetSettingInt(c.capitalize, Settings::Service::CapitalizeNames);
        SetSettingString(c.substitute, Settings::Service::SubstituteName);
        CMessage message;
        message.SetFrom(c.from);
        // The same address is used as sender and recipient, so one row checks that both prefixes
        // follow the same rules.
        message.SetTo(c.from);
        SetMessageVariables(message);
        for (const char* prefix : {"From-", "To-"}) {
            EXPECT_EQ(GetVariable(std::string(prefix) + "First-Name"), c.first) << prefix;
            EXPECT_EQ(GetVariable(std::string(prefix) + "Middle-Name"), c.middle) << prefix;
            EXPECT_EQ(GetVariable(std::string(prefix) + "Last-Name"), c.last) << prefix;
            EXPECT_EQ(GetVariable(std::string(prefix) + "Name"), c.full) << prefix;
        }
    }
}

TEST_F(DataFields, SubscriptionDateAndTimeFormats)
{
    struct Case {
        const char* dateFormat;
        const char* timeFormat;
        const char* date;
        const char* time;
    };
    // Empty formats fall back to the built-in ones, which is why the second row gives the same
    // texts as the third, where those formats are written out.
    const Case cases[] = {
        {"%d.%m.%Y", "%H:%M", "05.03.2024", "14:07"},
        {"", "", "2024-03-05", "2024-03-05 14:07:09"},
        {"%Y-%m-%d", "%Y-%m-%d %H:%M:%S", "2024-03-05", "2024-03-05 14:07:09"},
    };
    for (const Case& c : cases) {
        SetSettingString(c.dateFormat, Settings::Service::PmDateFormat);
        SetSettingString(c.timeFormat, Settings::Service::PmTimeFormat);
        SetSubscriptionVariables(MakeMember(""));
        EXPECT_EQ(GetVariable("Subscribe-Date"), c.date) << c.dateFormat;
        EXPECT_EQ(GetVariable("Subscribe-Time"), c.time) << c.timeFormat;
    }
}

// Without a "Date" field the basic summary is empty, although From, To and Subject are there. The
// full headers do not depend on it and still come out, without the final line break.
TEST_F(DataFields, OptInHeadersWithoutDateOrReceivedFields)
{
    SetSubscriptionVariables(MakeMember("From: Zoe <zoe@example.org>\n"
                                        "To: news@example.com\n"
                                        "Subject: subscribe\n"));
    EXPECT_EQ(GetVariable("Opt-In-Basic-Headers"), "");
    EXPECT_EQ(GetVariable("Subscribe-Basic-Headers"), "");
    EXPECT_EQ(GetVariable("Opt-In-Received-Headers"), "");
    EXPECT_EQ(GetVariable("Subscribe-All-Headers"),
              "From: Zoe <zoe@example.org>\nTo: news@example.com\nSubject: subscribe");
}

TEST(ReservedDataFieldNames, BuiltInNamesInAnyCase)
{
    struct Case {
        const char* name;
        bool reserved;
    };
    // Names match in any case but as a whole: "Emails" and "From " with its trailing space are
    // free. Being filled in by the program does not make a name reserved, as "List-Description"
    // and "Subscribe-Date" show.
    const Case cases[] = {
        {"email", true},           {"List-Usage", true},
        {"Original-Body", true},   {"FROM", true},
        {"to-middle-name", true},  {"Original-From-Email", true},
        {"Full-Name", true},       {"first-name", true},
        {"Last-Name", true},       {"List-Description", false},
        {"Subscribe-Date", false}, {"Emails", false},
        {"From ", false},          {"", false},
        {"Phone", false},
    };
    // The quotes in the failure text make the trailing space of "From " and the empty name
    // visible.
    for (const Case& c : cases)
        EXPECT_EQ(IsReservedDataFieldName(c.name), c.reserved) << '"' << c.name << '"';
}

} // namespace
