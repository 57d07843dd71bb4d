// Broadcast targets: the stored text form pinned to the archive that stored targets have, the
// same shape as Boost writes it, damaged texts refused with a clear error; the lists a target
// names; the job settings it applies; and the recipients it enumerates, each mailbox once across
// several lists and rows.
#include "deliverydaemon/BroadcastTarget.h"

#include "FakeJobStore.h"
#include "ListsFixture.h"

#include "support/LogCapture.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <boost/archive/text_oarchive.hpp>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using DeliveryDaemon::BroadcastTarget;
using MemberDaemon::ComparisonOperator;
using MemberDaemon::MemberRecordFilterField;

// A GUID in braces is 38 characters long, which is why 38 stands before each one in the archive
// texts below.
const std::string kGuid = "{0D0B4C41-6B5C-4C6E-9E8C-8E5B1C1D2E3F}";
const std::string kOtherGuid = "{7A1C2B3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";

// Two lists and two conditions over different kinds of columns: Email is stored with the plain
// column email, City with `_cust_City` in backticks, so both forms get written and read.
BroadcastTarget TargetWithConditions()
{
    BroadcastTarget target;
    target.AddList(kGuid);
    target.AddList(kOtherGuid);
    target.AddCondition(MemberRecordFilterField::FromName("Email"),
                        ComparisonOperator::FromName("ends with"), "@example.com");
    target.AddCondition(MemberRecordFilterField::FromName("City"),
                        ComparisonOperator::FromName("equal to"), "Graz");
    return target;
}

// The same shape written by the Boost release at hand.
struct BoostShape {
    // Declared in the order in which the archive holds them, lists before filter, because
    // BoostText fills the struct by position.
    std::vector<std::string> listGuids;
    MemberDaemon::MemberRecordFilter filter;

    // Boost writes the members in exactly this order without naming them, so swapping the two
    // lines would give a different text that still compiles.
    template <typename Archive> void serialize(Archive& archive, unsigned int)
    {
        archive& listGuids;
        archive& filter;
    }
};

// Gives the text that Boost itself writes for the target's lists and filter, as a yardstick for
// ToText and as input for FromText.
std::string BoostText(const BroadcastTarget& target)
{
    BoostShape shape{target.GetListGuids(), target.GetFilter()};
    std::ostringstream stream;
    {
        // The inner block ends the archive before the stream is read: Boost writes its closing
        // line feed when the archive is destroyed, and the comparison counts on it.
        boost::archive::text_oarchive archive(stream);
        archive << shape;
    }
    return stream.str();
}

TEST(BroadcastTargetText, OneListWithoutConditionsIsTheStoredForm)
{
    BroadcastTarget target;
    target.AddList(kGuid);
    // Reads as the signature with its length 22, the library version 5, two pairs of class
    // information, 1 list, a 0, and the length 38 before the GUID. The six zeros at the end are
    // the filter with no conditions. Stored targets have this form, so a change here means they
    // can no longer be read back.
    const std::string expected =
        "22 serialization::archive 5 0 0 0 0 1 0 38 " + kGuid + " 0 0 0 0 0 0";
    EXPECT_EQ(target.ToText(), expected);
    EXPECT_TRUE(BroadcastTarget::FromText(expected) == target);
}

TEST(BroadcastTargetText, ConditionsCarryClassInformationOnlyAtTheirFirstOccurrence)
{
    BroadcastTarget target = TargetWithConditions();
    // Class information stands before the first condition, its field and its comparison, and the
    // second condition starts right at "4 City". Each text is preceded by its length, so "ends
    // with" follows a 9 and may contain blanks. A reader that expected the zeros again would take
    // the 4 for one of them.
    EXPECT_EQ(target.ToText(), "22 serialization::archive 5 0 0 0 0 2 0 38 " + kGuid + " 38 " +
                                   kOtherGuid +
                                   " 0 0 0 0 2 0 0 0 0 0 5 Email 5 email 0 0 9 ends with "
                                   "20 %1% LIKE %3%%%%2%%3% 12 @example.com 4 City 12 "
                                   "`_cust_City` 8 equal to 15 %1% = %3%%2%%3% 4 Graz");
    EXPECT_TRUE(BroadcastTarget::FromText(target.ToText()) == target);
}

TEST(BroadcastTargetText, MatchesBoostsOwnArchiveAndReadsIt)
{
    // Its last value is empty, so the text ends with a length of 0 and no characters after it, an
    // end that a reader could mistake for a cut-off text.
    BroadcastTarget emptyValue = TargetWithConditions();
    emptyValue.AddCondition(MemberRecordFilterField::FromName("Notes"),
                            ComparisonOperator::FromName("equal to"), "");
    for (const BroadcastTarget& target : {BroadcastTarget(), TargetWithConditions(), emptyValue}) {
        std::string boost = BoostText(target);
        EXPECT_TRUE(BroadcastTarget::FromText(boost) == target) << boost;
        // Boost differs only in its library version and the closing line feed.
        std::string ours = target.ToText();
        // The search finds the first " 5 ", the version right after the signature; later ones such
        // as the length before Email stay as they are. The 18 belongs to the Boost release the
        // test is built with and has to follow it when its archive version changes.
        EXPECT_EQ(boost, ours.replace(ours.find(" 5 "), 3, " 18 ") + "\n");
    }
}

// Every case has one defect and has to end in a CZqkException with its own wording, not in a
// half-filled target.
TEST(BroadcastTargetText, DamagedTextsAreRefusedWithTheArchiveError)
{
    // Ends just before the number of lists, so the cases that use it go on with that count.
    const std::string head = "22 serialization::archive 5 0 0 0 0 ";
    // A count of 4000000000 or a length of 999999999999 goes far beyond the text and must fail as
    // a stream error. Eight zeros after the head make a complete empty target, so there the
    // leftover "junk" is what gets refused. In the last case the name Email is known but its
    // column reads "email OR1": a stored column that differs from the field's own is refused too.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "input stream error"},
        {"22 serialization::archivX 5 0 0 0 0 0 0 0 0 0 0", "invalid signature"},
        {"22 serialization::archive 3 0 0 0 0 0 0 0 0 0 0", "unsupported version"},
        {head + "1 0 38 {0D0B4C41", "input stream error"},
        {head + "4000000000 0 1 a", "input stream error"},
        {head + "1 0 999999999999 x", "input stream error"},
        {head + "0 0 0 1 0 0 0", "unsupported class version"},
        {head + "0 0 0 0 0 0 0 0 junk", "input stream error"},
        {head + "0 0 0 0 0 0 1 0 0 0 0 0 5 Email 5 email 0 0 7 is like 4 %1%= 1 x",
         "unknown comparison \"is like\""},
        {head + "0 0 0 0 0 0 1 0 0 0 0 0 5 Email 9 email OR1 0 0 8 equal to 15 %1% = %3%%2%%3% 1 x",
         "unknown field \"Email\""},
    };
    for (const auto& test : cases) {
        try {
            BroadcastTarget::FromText(test.text);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "read: " << test.text;
        } catch (const CZqkException& error) {
            // Only part of the message is compared, so wording around the archive error may change
            // freely.
            EXPECT_NE(error.GetMessage().find(test.error), std::string::npos)
                << test.text << " -> " << error.GetMessage();
            EXPECT_EQ(error.GetErrorCode(), 0);
        }
    }
}

// Emptying a copy must leave the original's two lists and two conditions alone, and an emptied
// target equals a new one.
TEST(BroadcastTargetValue, CopiesAreDeepAndClearingEmpties)
{
    BroadcastTarget target = TargetWithConditions();
    BroadcastTarget copy = target;
    copy.ClearLists();
    copy.ClearFilter();
    EXPECT_EQ(target.GetListGuids().size(), 2u);
    EXPECT_EQ(target.GetFilter().GetConditions().size(), 2u);
    EXPECT_TRUE(copy == BroadcastTarget());
    copy = target;
    // A second name for the same object makes the next assignment a self-assignment, which must
    // not lose the contents.
    const BroadcastTarget& sameTarget = copy;
    copy = sameTarget;
    EXPECT_TRUE(copy == target);
}

class BroadcastTargetLists : public deliverytest::ListsFixture {
protected:
    // Runs after a failed assertion too, so a test that switched the setting on does not pass it
    // to the next one.
    void TearDown() override { SetSettingInt(0, Settings::Execution::AutoresponderMembers); }

    // "list:address" for every step in order.
    std::vector<std::string> Enumerate(const BroadcastTarget& target)
    {
        std::vector<std::string> steps;
        // Both callbacks write into one vector, which makes visible that a list is announced
        // before its own members.
        target.AddRecipients(
            lists_, [&](const DataLayer::CMailingList& list) { steps.push_back(list.GetName()); },
            [&](const MemberDaemon::MemberRecord& member) {
                steps.push_back(member.GetEmail());
            });
        return steps;
    }
};

TEST_F(BroadcastTargetLists, NamesSkipDeletedListsAndAutorespondersWithoutMembers)
{
    DataLayer::CMailingList gone = NewList("Gone");
    // Taken before the deletion, because the target has to name a list that no longer exists.
    const std::string goneGuid = gone.GetGuid();
    gone.Delete([] {});
    DataLayer::CMailingList news = NewList("News");
    DataLayer::CMailingList replies = NewList("Replies", DataLayer::kindAutoresponder);

    BroadcastTarget target;
    target.AddList(goneGuid);
    target.AddList(news.GetGuid());
    target.AddList(replies.GetGuid());
    target.AddList(news.GetGuid());

    // The deleted list comes first in the target and is stepped over, so the first list is the
    // first one that still exists.
    EXPECT_EQ(target.GetFirstList(lists_).GetName(), "News");
    EXPECT_EQ(target.GetExistingListNames(lists_), (std::vector<std::string>{"News", "News"}));
    SetSettingInt(1, Settings::Execution::AutoresponderMembers);
    EXPECT_EQ(target.GetExistingListNames(lists_),
              (std::vector<std::string>{"News", "Replies", "News"}));
    // The text shows News once although the target names it twice; GetExistingListNames above
    // keeps the repetition.
    EXPECT_EQ(target.GetListNamesText(lists_), "\"News\", \"Replies\"");

    BroadcastTarget deleted;
    deleted.AddList(goneGuid);
    EXPECT_EQ(deleted.GetListNamesText(lists_), "");
    EXPECT_TRUE(deleted.GetExistingListNames(lists_).empty());
    // Asking for the first list of a target without existing lists is an error, whereas
    // enumerating the same target below simply yields nothing.
    try {
        deleted.GetFirstList(lists_);
        ADD_FAILURE() << "a deleted list was found";
    } catch (const CZqkException& error) {
        EXPECT_EQ(error.GetMessage(), "Target mailing lists have been deleted");
    }
    EXPECT_TRUE(Enumerate(deleted).empty());
}

TEST_F(BroadcastTargetLists, EachMailboxIsPassedOnOnceWhateverItsSpellingAndListsAndRows)
{
    DataLayer::CMailingList news = NewList("News");
    // An autoresponder whose members are enumerated although this test leaves the
    // AutoresponderMembers setting alone: that setting decides about the names, not about the
    // recipients.
    DataLayer::CMailingList club = NewList("Club", DataLayer::kindAutoresponder);
    AddMember(news, "ann@example.com");
    AddMember(news, "Bob@Example.com", "", false);
    AddMember(news, "dora@BÜCHER.example");
    AddMember(club, "ANN@EXAMPLE.COM");
    AddMember(club, "bob@example.COM");
    AddMember(club, "carl@example.org");
    AddMember(club, "dora@xn--bcher-kva.example");

    BroadcastTarget both;
    both.AddList(news.GetGuid());
    both.AddList(club.GetGuid());
    // Club adds only carl. Its ann and bob differ from those in News just by letter case, and
    // xn--bcher-kva is the ASCII form of BÜCHER, so dora is the same mailbox as well. The spelling
    // passed on is that of the first list.
    EXPECT_EQ(Enumerate(both), (std::vector<std::string>{"News", "ann@example.com",
                                                         "Bob@Example.com", "dora@BÜCHER.example",
                                                         "Club", "carl@example.org"}));

    // One list holding a mailbox in two rows (an older file's spellings): the first row met
    // passes, the other is passed over with a line that names it.
    AddMember(news, "ANN@example.com", "Annie");
    // Both rows are found whatever their spelling; the first id is the row that gets the copy, the
    // second the one named in the log line.
    const std::vector<std::int32_t> ann = news.GetMembers().FindIdsByEmail("ann@example.com");
    ASSERT_EQ(ann.size(), 2u);
    BroadcastTarget one;
    one.AddList(news.GetGuid());
    {
        testsupport::LogCapture log;
        EXPECT_EQ(Enumerate(one), (std::vector<std::string>{"News", "ann@example.com",
                                                            "Bob@Example.com",
                                                            "dora@BÜCHER.example"}));
        EXPECT_TRUE(log.Has("Member " + std::to_string(ann[1]) +
                            " (ANN@example.com) of \"News\" is passed over: its mailbox already "
                            "got the copy through member " +
                            std::to_string(ann[0]) + "."))
            << testing::PrintToString(log.Taken());
    }
    // The first row that the conditions choose is the one.
    BroadcastTarget annie = one;
    // The row without a first name fails the condition and so does not use up the mailbox, which
    // leaves it to the second row.
    annie.AddCondition(MemberRecordFilterField::FromName("First-Name"),
                       ComparisonOperator::FromName("equal to"), "Annie");
    EXPECT_EQ(Enumerate(annie), (std::vector<std::string>{"News", "ANN@example.com"}));

    both.AddCondition(MemberRecordFilterField::FromName("Email"),
                      ComparisonOperator::FromName("ends with"), ".org");
    // News is still announced although none of its members fits the condition.
    EXPECT_EQ(Enumerate(both), (std::vector<std::string>{"News", "Club", "carl@example.org"}));
}

// The target's list GUIDs go into the job together with the name, return path and accounts,
// followed by a single save.
TEST_F(BroadcastTargetLists, ApplyToJobSetsTheTargetListsAndSaves)
{
    deliverytest::FakeJobStore store;
    auto job = store.CreateRegularJob("uri:1");
    BroadcastTarget target;
    // A target without lists is refused before the job is saved, as the save count of 0 shows.
    EXPECT_THROW(target.ApplyToJob("News", "list@example.com", StringList("7", " "), *job),
                 CZqkException);
    EXPECT_EQ(store.JobOf("uri:1").saves, 0);

    target.AddList(kOtherGuid);
    target.AddList(kGuid);
    target.AddList(kOtherGuid);
    target.ApplyToJob("News", "list@example.com", StringList("7 3", " "), *job);
    const deliverytest::FakeJobRow& row = store.JobOf("uri:1");
    EXPECT_EQ(row.name, "News");
    EXPECT_EQ(row.returnPath, "list@example.com");
    EXPECT_EQ(row.accountIds.Items(), (std::vector<std::string>{"7", "3"}));
    // Order and repetition are kept: the GUID added twice also stands twice in the job.
    EXPECT_EQ(row.listGuids.Items(), (std::vector<std::string>{kOtherGuid, kGuid, kOtherGuid}));
    EXPECT_EQ(row.saves, 1);
}

} // namespace
