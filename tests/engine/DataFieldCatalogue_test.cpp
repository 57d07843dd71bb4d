// The merge-field catalogue: the fields of each kind of message in their order with their texts,
// the custom fields of the first live list through the registry's lists, and the click-tracking
// links through the loader that click tracking hands in.
#include "engine/DataFieldEnumerators.h"

#include "FolderRegistry.h"
#include "engine/EngineRegistry.h"
#include "engine/TrackingLinkSource.h"

#include "support/TestSupport.h"
#include "utility/log/LogFile.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Name, description, insert text, category name.
using Row = std::tuple<std::string, std::string, std::string, std::string>;
using Rows = std::vector<Row>;

// Reads the catalogue back through its four index getters, so one vector comparison checks count,
// order and texts together. A missing, extra or swapped field fails the equality.
Rows RowsOf(const CDataFieldsEnumerator& fields)
{
    Rows rows;
    for (std::size_t i = 0; i < fields.GetCount(); ++i)
        rows.emplace_back(fields.GetName(i), fields.GetDescription(i), fields.GetInsertText(i),
                          fields.GetCategoryName(i));
    return rows;
}

// The insert text is derived from the name, so "Email" gives "$(Email)". Tracking links break this
// pattern, with the name "Tracking link: Shop" but the insert text "$(LINK: Shop)", and so their
// rows are written out in full.
Row Field(const std::string& name, const std::string& description, const std::string& category)
{
    return {name, description, "$(" + name + ")", category};
}

// Keeps the order of the parts and drops no duplicates, because both are part of what the tests
// compare.
Rows Concat(std::initializer_list<Rows> parts)
{
    Rows all;
    for (const Rows& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Custom fields have no description of their own and show a fixed text instead. The category
// depends on the kind of message: "Form/Parsing" for replies, "Recipient" for messages to members.
Rows NamedFields(const std::vector<std::string>& names, const std::string& category)
{
    Rows rows;
    for (const std::string& name : names)
        rows.push_back(Field(name, "No description.", category));
    return rows;
}

// Holds the fields as they are without tracking links. Links come after "Rand3" and are in the
// category "Misc" too, so a test that wants them appends to a copy of this table.
const Rows commonRows = {
    Field("First-Name", "Recipient's first name.", "Recipient"),
    Field("Last-Name", "Recipient's last name.", "Recipient"),
    Field("Name", "Recipient's full name.", "Recipient"),
    Field("Email", "Recipient's email address.", "Recipient"),
    Field("From-First-Name", "Sender's first name.", "Sender"),
    Field("From-Last-Name", "Sender's last name.", "Sender"),
    Field("From-Name", "Sender's full name.", "Sender"),
    Field("From-Email", "Sender's email address.", "Sender"),
    Field("Date", "The current date/time.", "Misc"),
    Field("Rand", "A random number.", "Misc"),
    Field("Rand1", "A random number.", "Misc"),
    Field("Rand2", "A random number.", "Misc"),
    Field("Rand3", "A random number.", "Misc"),
};

const Rows subscriptionRows = {
    Field("Subscribe-Date", "The subscription date.", "Subscription"),
    Field("Subscribe-Time", "The subscription time.", "Subscription"),
    Field("Subscribe-All-Headers", "Full headers of subscribe email.", "Subscription"),
    Field("Subscribe-Basic-Headers", "Basic headers of subscribe email.", "Subscription"),
    Field("Subscribe-Received-Headers", "'Received' headers of subscribe email.", "Subscription"),
    Field("List-Name", "The list name.", "Subscription"),
    Field("List-Description", "The list description.", "Subscription"),
};

const Rows replyRows = {
    Field("Original-Subject", "Subject of the message that is being replied to.",
          "Original Message"),
    Field("Original-Header", "Header of the message that is being replied to.", "Original Message"),
    Field("Original-Body", "Body of the message that is being replied to.", "Original Message"),
    Field("Original-From-Email",
          "Email address of the sender of the message that is being replied to.",
          "Original Message"),
    Field("Original-From-Name", "Full name of the sender of the message that is being replied to.",
          "Original Message"),
    Field("Original-From-First-Name",
          "First name of the sender of the message that is being replied to.", "Original Message"),
    Field("Original-From-Last-Name",
          "Last name of the sender of the message that is being replied to.", "Original Message"),
};

TEST(DataFieldCatalogue, EachKindListsItsOwnFieldsThenTheCommonOnes)
{
    EXPECT_EQ(RowsOf(*MakeCommonDataFields()), commonRows);

    // An empty list of form fields adds no rows. With names given, they stand between the reply
    // fields and the common ones, in the order given.
    EXPECT_EQ(RowsOf(*MakeReplyDataFields({})), Concat({replyRows, commonRows}));
    EXPECT_EQ(RowsOf(*MakeReplyDataFields({"Order-Id", "Amount"})),
              Concat({replyRows, NamedFields({"Order-Id", "Amount"}, "Form/Parsing"), commonRows}));

    // A custom field named like a built-in one is listed twice: the catalogue keeps duplicates.
    EXPECT_EQ(
        RowsOf(*MakeFollowUpDataFields({"Company", "Email"})),
        Concat({NamedFields({"Company", "Email"}, "Recipient"), subscriptionRows, commonRows}));
    EXPECT_EQ(RowsOf(CMsgToMemberDataFieldsEnumerator(std::vector<std::string>{"Company"})),
              Concat({NamedFields({"Company"}, "Recipient"), subscriptionRows}))
        << "the enumerator alone, without the common fields the factory appends";
}

TEST(DataFieldCatalogue, ACategoryOutsideTheSixIsAnInternalError)
{
    // Built directly and with no link loader set, the enumerator holds the 13 common fields, so
    // the two odd ones land at indexes 13 and 14. Their categories, 6 and -1, lie just outside the
    // valid range 0 to 5 on either side.
    CCommonDataFieldsEnumerator fields;
    fields.AddField(DataField{"Odd", "", "$(Odd)", 6});
    fields.AddField(DataField{"Negative", "", "$(Negative)", -1});
    for (std::size_t i : {commonRows.size(), commonRows.size() + 1}) {
        // Caught by hand rather than with EXPECT_THROW because the message text is checked as
        // well.
        try {
            fields.GetCategoryName(i);
            ADD_FAILURE() << "no error for field " << i;
        } catch (const CZqkException& error) {
            EXPECT_NE(error.GetMessage().find("An internal error has occurred"), std::string::npos)
                << error.GetMessage();
        }
    }
    // GetCount() is one past the last index. A bad index is a std::out_of_range, unlike a bad
    // category, which is a CZqkException.
    EXPECT_THROW(fields.GetName(fields.GetCount()), std::out_of_range);
}

class MemberMessageFields : public testing::Test {
protected:
    // Append gives the index of the new list, which GetAt turns into the object the tests work
    // with.
    DataLayer::CMailingList NewList(DataLayer::CMailingLists& lists, const std::string& name)
    {
        DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
        list.SetName(name);
        return list;
    }

    // Must stay declared before lists_, which is a reference taken from this registry; members are
    // initialised in the order of their declaration.
    FolderRegistry registry_{testsupport::MakeScratchFolder("catalogue") / "data"};
    DataLayer::CMailingLists& lists_ = registry_.GetMailingLists();
};

TEST_F(MemberMessageFields, TakeTheCustomFieldsOfTheFirstLiveList)
{
    // Created first and later passed first, so that the deleted list is what the factory meets
    // before any live one.
    DataLayer::CMailingList gone = NewList(lists_, "gone");
    DataLayer::CMailingList news = NewList(lists_, "news");
    news.GetMembers().AddCustomField("Company");
    news.GetMembers().AddCustomField("City");
    gone.Delete([] {});

    // A live list of another data folder, whose member store has other custom fields: lists
    // after the first live one are not looked at.
    fs::path otherFolder = testsupport::MakeScratchFolder("catalogue-other");
    DataLayer::CMailingLists otherLists(otherFolder / "LISTS.CST", false, nullptr, nullptr);
    DataLayer::CMailingList other = NewList(otherLists, "other");
    other.GetMembers().AddCustomField("Shoe-Size");

    // "gone" is skipped as deleted and "news" supplies its fields in the order they were added.
    // "Shoe-Size" must not appear, although "other" is live too.
    EXPECT_EQ(
        RowsOf(*MakeMsgToMemberDataFields({gone, news, other})),
        Concat({NamedFields({"Company", "City"}, "Recipient"), subscriptionRows, commonRows}));
    // With the arguments the other way round the other list wins: the order of the argument
    // decides, not the folder a list belongs to.
    EXPECT_EQ(RowsOf(*MakeMsgToMemberDataFields({other, news})),
              Concat({NamedFields({"Shoe-Size"}, "Recipient"), subscriptionRows, commonRows}));
}

TEST_F(MemberMessageFields, WithoutALiveListThereAreNoCustomFields)
{
    DataLayer::CMailingList gone = NewList(lists_, "gone");
    // Added before the deletion, so a deleted list that was still looked at would show up as a
    // "Company" row.
    gone.GetMembers().AddCustomField("Company");
    gone.Delete([] {});

    const Rows expected = Concat({subscriptionRows, commonRows});
    EXPECT_EQ(RowsOf(*MakeMsgToMemberDataFields({gone})), expected);
    // No lists at all gives the same result as deleted ones: subscription and common fields
    // without an error.
    EXPECT_EQ(RowsOf(*MakeMsgToMemberDataFields({})), expected);
}

class TrackingLinkFields : public testing::Test {
protected:
    // The loaders capture the fixture, so they must be taken out before it is destroyed. The file
    // goes too, since a leftover would change what later tests find.
    void TearDown() override
    {
        SetTrackingLinkLoader({});
        fs::remove(GetLinkTrackerFilePath());
    }

    // The content is a dummy, because the loaders in these tests never open the file; what counts
    // is that it exists.
    static void WriteLinkFile() { testsupport::WriteFileBytes(GetLinkTrackerFilePath(), "links"); }

    int loads_ = 0;
};

TEST_F(TrackingLinkFields, FollowTheRandomNumbersInTheFilesOrder)
{
    SetTrackingLinkLoader([this](const fs::path& file) {
        ++loads_;
        EXPECT_EQ(file, testsupport::DataFolder() / "LinkTracker.dat");
        return std::vector<TrackingLink>{{"Shop", "https://shop.example.com/", "t?i=1"},
                                         {"Blog", "https://example.com/blog", "t?i=2"}};
    });
    WriteLinkFile();

    Rows expected = commonRows;
    expected.emplace_back("Tracking link: Shop",
                          "Tracking link to this url:\nhttps://shop.example.com/", "$(LINK: Shop)",
                          "Misc");
    expected.emplace_back("Tracking link: Blog",
                          "Tracking link to this url:\nhttps://example.com/blog", "$(LINK: Blog)",
                          "Misc");
    EXPECT_EQ(RowsOf(*MakeCommonDataFields()), expected);
    // Links belong to the common part, so in a reply they still come last, after the original
    // message's fields and the random numbers.
    EXPECT_EQ(RowsOf(*MakeReplyDataFields({})), Concat({replyRows, expected}));
    // Two catalogues were built, hence two loads. Reading every row through four getters adds
    // none.
    EXPECT_EQ(loads_, 2) << "each list reads the file once, when it is built";
}

TEST_F(TrackingLinkFields, AreLeftOutWithoutAFileOrAReaderAndWhenTheFileCannotBeRead)
{
    WriteLinkFile();
    EXPECT_EQ(RowsOf(*MakeCommonDataFields()), commonRows) << "no reader: click tracking absent";

    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit the loader's signature.
    SetTrackingLinkLoader([this](const fs::path&) -> std::vector<TrackingLink> {
        ++loads_;
        throw CZqkException("Error loading click tracking data", 0);
    });
    // Trimmed before the catalogue is built, so the text looked for below comes from this failure
    // and not from an earlier one.
    TrimLogFile(0);
    EXPECT_EQ(RowsOf(*MakeCommonDataFields()), commonRows);
    EXPECT_NE(
        testsupport::ReadFileBytes(GetLogFilePath()).find("Error loading click tracking data"),
        std::string::npos)
        << "what was left out is logged";

    // The throwing loader is still set, so the count staying at 1 proves that it is not called
    // once the file is gone.
    fs::remove(GetLinkTrackerFilePath());
    EXPECT_EQ(RowsOf(*MakeCommonDataFields()), commonRows);
    EXPECT_EQ(loads_, 1) << "a missing file is not read";
}

} // namespace
