// A members.db3 that the Windows program made (UTF-16, custom fields added over time) opens and
// works as it is.
#include "memberdaemon/MemberRecordCollection.h"
#include "memberdaemon/SqliteMemberMapper.h"

#include "MemberTestSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace pt = boost::posix_time;
using Ids = std::vector<std::int32_t>;
using MemberDaemon::MemberRecord;
using MemberDaemon::MemberRecordCollection;
using MemberDaemon::SqliteMemberMapper;

const std::string kListOne = "{7F9E0B2C-LIST-ONE}";

std::filesystem::path MakeWindowsFile()
{
    return membertest::CreateDatabaseFromScript("memberdaemon/members-utf16.sql",
                                                membertest::NewMembersPath("utf16"));
}

// Members are built in the order declared: the file must exist before mapper_ opens it, and
// listOne_ is constructed with mapper_. Destruction runs backwards, so the collection goes before
// its mapper. Keep this order when adding a member.
class Utf16MembersFile : public testing::Test {
protected:
    std::filesystem::path path_ = MakeWindowsFile();
    SqliteMemberMapper mapper_{path_, nullptr};
    MemberRecordCollection listOne_{kListOne, mapper_};
};

TEST_F(Utf16MembersFile, OpensAsItIsAndReadsEveryField)
{
    // SQLite fixes a database's encoding when it is created, so the text below is converted
    // between UTF-16 and the UTF-8 of these literals on its way in and out.
    EXPECT_EQ(membertest::QueryTexts(mapper_, "PRAGMA encoding;"),
              std::vector<std::string>{"UTF-16le"});
    EXPECT_EQ(mapper_.GetCustomFieldNames(),
              (std::vector<std::string>{"Stadt/Städt", "Home phone"}));
    EXPECT_EQ(listOne_.GetIds(), (Ids{3, 8}));

    std::unique_ptr<MemberRecord> zoe = listOne_.Load(3);
    ASSERT_TRUE(zoe);
    // Filling a record from its row must not count as a change to it.
    EXPECT_FALSE(zoe->IsModified());
    EXPECT_EQ(zoe->GetEmail(), "Zoë.Müller@Example.DE");
    EXPECT_EQ(zoe->GetFullName(), "Zoë Müller");
    EXPECT_EQ(zoe->GetNotes(), "Grüße aus Köln");
    EXPECT_EQ(zoe->GetOptInHeaders(), "From: Zoë <zoe@example.de>");
    EXPECT_EQ(zoe->GetCurrentFollowUpId(), "{A1B2}");
    EXPECT_EQ(zoe->GetCurrentFollowUpStatus(), 2);
    EXPECT_EQ(zoe->GetSubscribedAt(), pt::time_from_string("2011-01-02 03:04:05"));
    EXPECT_EQ(zoe->GetLastSentFollowUpAt(), pt::time_from_string("2012-03-03 12:00:00"));
    EXPECT_EQ(zoe->GetCustomField("Stadt/Städt"), "Köln");
    EXPECT_EQ(zoe->GetCustomField("Home phone"), "+49 221 555");

    std::unique_ptr<MemberRecord> taro = listOne_.Load(8);
    ASSERT_TRUE(taro);
    EXPECT_EQ(taro->GetFullName(), "太郎 田中");
    EXPECT_FALSE(taro->IsActive());
    EXPECT_TRUE(taro->IsFollowUpStopped());
    // A time that is not there comes back as Boost's not_a_date_time, so callers have to test for
    // it before they compare or print it.
    EXPECT_TRUE(taro->GetLastReplyAt().is_not_a_date_time());
    EXPECT_EQ(taro->GetCustomField("Stadt/Städt"), "東京");
    EXPECT_EQ(taro->GetCustomField("Home phone"), "");
}

TEST_F(Utf16MembersFile, QueriesWork)
{
    EXPECT_EQ(listOne_.FindIdsByEmail("zoë.müller@example.de"), Ids{3});
    EXPECT_EQ(listOne_.FindIdsByEmail("ZOË.MÜLLER@EXAMPLE.DE"), Ids{}); // NOCASE folds ASCII only
    // Member 8 has 東京 in the custom field Stadt/Städt, so the search has to cover custom fields
    // too. The next search finds "Grüße aus Köln" in the notes, where just the ASCII G differs in
    // case.
    EXPECT_EQ(listOne_.Search("東京", {}), Ids{8});
    EXPECT_EQ(listOne_.Search("grüße", {}), Ids{3});
    MemberDaemon::MemberRecordFilter filter;
    filter.AddCondition(MemberDaemon::MemberRecordFilterField::FromName("Stadt/Städt"),
                        MemberDaemon::ComparisonOperator::FromName("equal to"), "Köln");
    EXPECT_EQ(listOne_.FindIds(filter), Ids{3});
}

// Opening the older file gives each stored address its identity in a column beside it: every
// address stays as written, and every spelling of a mailbox finds its members, all members of a
// mailbox stored several times among them (kept, not merged).
TEST_F(Utf16MembersFile, EveryStoredAddressIsKeptAsWrittenAndFoundByItsMailbox)
{
    const std::string listThree = "{0000-LIST-THREE}";
    EXPECT_EQ(mapper_.GetDatabase().GetConnection()->getuserversion(), 2);
    EXPECT_EQ(membertest::QueryTexts(mapper_, "SELECT email || ' ' || email_key FROM members "
                                              "WHERE owner_id = '" + listThree + "' ORDER BY id;"),
              (std::vector<std::string>{
                  "dora@BÜCHER.example dora@xn--bcher-kva.example",
                  "eve@bu\xCC\x88" "cher.example eve@xn--bcher-kva.example",
                  "kim@\xE2\x84\xAA" "elvin.example kim@\xE2\x84\xAA" "elvin.example",
                  "anna@bücher.example anna@xn--bcher-kva.example",
                  "ANNA@XN--BCHER-KVA.EXAMPLE anna@xn--bcher-kva.example",
                  "bob@example.org bob@example.org", "Bob@Example.org bob@example.org",
                  "Anna@BÜCHER.example anna@xn--bcher-kva.example",
                  "anna@bu\xCC\x88" "cher.example anna@xn--bcher-kva.example",
                  "anna@xn--bcher-kva.example anna@xn--bcher-kva.example"}));
    EXPECT_EQ(mapper_.FindIdsByEmail(listThree, "dora@xn--bcher-kva.example"), Ids{20});
    EXPECT_EQ(mapper_.FindIdsByEmail(listThree, "dora@bücher.example"), Ids{20});
    EXPECT_EQ(mapper_.FindIdsByEmail(listThree, "Eve@Bücher.example"), Ids{21});
    EXPECT_EQ(mapper_.FindIdsByEmail(listThree, "kim@\xE2\x84\xAA" "elvin.example"), Ids{22});
    EXPECT_EQ(mapper_.FindIdsByEmail(listThree, "kim@kelvin.example"), Ids{});
    // The literal is split after \x88 because a hex escape takes in every hex digit that follows,
    // and the c of "cher" is one.
    EXPECT_EQ(mapper_.FindIdsByEmail(listThree, "anna@bu\xCC\x88" "cher.example"),
              (Ids{23, 24, 27, 28, 29}));
    EXPECT_EQ(mapper_.FindIdsByEmail(listThree, "BOB@example.org"), (Ids{25, 26}));
    EXPECT_EQ(mapper_.FindIdsByEmail(kListOne, "zoë.müller@example.de"), Ids{3});
    // The whole list is compared, so an index left over or added fails here as well as a missing
    // one.
    EXPECT_EQ(membertest::QueryTexts(mapper_, "SELECT name FROM pragma_index_list('members') "
                                              "ORDER BY name;"),
              (std::vector<std::string>{"members_by_owner_id", "members_by_owner_id_email_key"}));
}

// The list's repeated mailboxes come from the index alone, each with its rows; another list's
// member of the same mailbox is not among them. Every spelling members have of a mailbox is
// found in any list.
TEST_F(Utf16MembersFile, TheRowsOfEachRepeatedMailboxAreFoundTogether)
{
    MemberDaemon::RepeatedMailboxes three = mapper_.FindRepeatedMailboxes("{0000-LIST-THREE}");
    // Each member of the group leads to the whole group, itself included. begin() and end() come
    // from two separate calls, which works only while MailboxOf returns a view of storage that
    // outlives the call, not a fresh container.
    for (std::int32_t id : {23, 24, 27, 28, 29})
        EXPECT_EQ(Ids(three.MailboxOf(id).begin(), three.MailboxOf(id).end()),
                  (Ids{23, 24, 27, 28, 29}))
            << id;
    EXPECT_EQ(Ids(three.MailboxOf(26).begin(), three.MailboxOf(26).end()), (Ids{25, 26}));
    // Member 20 is alone with its mailbox, which gives an empty group, not a group of one.
    // FirstOf, by contrast, answers such a member with its own id, as for 21 below.
    EXPECT_TRUE(three.MailboxOf(20).empty());
    EXPECT_EQ(three.FirstOf(28), 23);
    EXPECT_EQ(three.FirstOf(21), 21);
    // A walk takes each mailbox with its first row met, whichever that is.
    EXPECT_EQ(three.Take(26), std::nullopt);
    // The order of calls matters: 26 was taken first and got nothing, so 25 of the same mailbox is
    // now told 26, although 25 is the lower id.
    EXPECT_EQ(three.Take(25), std::optional<std::int32_t>(26));
    EXPECT_EQ(three.Take(21), std::nullopt);
    EXPECT_EQ(three.Take(21), std::nullopt);
    EXPECT_TRUE(listOne_.FindRepeatedMailboxes().IsEmpty());

    // This adds a third spelling of Bob's mailbox, in another list than the two already stored, so
    // the result below shows that spellings are collected across lists.
    listOne_.Insert(*membertest::MakeMember("Bob@EXAMPLE.org", ""));
    // The spellings come in byte order, capitals before small letters, and u with a combining mark
    // before the two-byte ü. The mailbox nobody has adds no entry and is no error.
    EXPECT_EQ(mapper_.FindStoredSpellings({"bob@example.org", "nobody@example.org",
                                           "anna@xn--bcher-kva.example"}),
              (std::vector<std::string>{"ANNA@XN--BCHER-KVA.EXAMPLE", "Anna@BÜCHER.example",
                                        "Bob@EXAMPLE.org", "Bob@Example.org",
                                        "anna@bu\xCC\x88" "cher.example", "anna@bücher.example",
                                        "anna@xn--bcher-kva.example", "bob@example.org"}));
}

TEST_F(Utf16MembersFile, WritesKeepTheFileUtf16)
{
    std::unique_ptr<MemberRecord> zoe = listOne_.Load(3);
    zoe->SetCustomField("Home phone", "☎ 0221");
    listOne_.Update(*zoe);
    auto newcomer = membertest::MakeMember("neu@example.de", "", "Jürgen");
    newcomer->SetCustomField("Stadt/Städt", "Zürich");
    listOne_.Insert(*newcomer);
    listOne_.AddCustomField("Größe");
    // The field was created as "Home phone", so its name is matched here without regard to ASCII
    // case.
    listOne_.RemoveCustomField("home PHONE");

    // A second mapper on the same path shows what reached the file, not what the first one may
    // hold in memory.
    SqliteMemberMapper reopened(path_, nullptr);
    EXPECT_EQ(membertest::QueryTexts(reopened, "PRAGMA encoding;"),
              std::vector<std::string>{"UTF-16le"});
    EXPECT_EQ(reopened.GetCustomFieldNames(), (std::vector<std::string>{"Stadt/Städt", "Größe"}));
    // The id is read from the record after Insert, so Insert has to set the new id in the object
    // it was given.
    EXPECT_EQ(reopened.Load(newcomer->GetId())->GetFirstName(), "Jürgen");
    EXPECT_EQ(reopened.Load(newcomer->GetId())->GetCustomField("Stadt/Städt"), "Zürich");
    EXPECT_EQ(reopened.Load(3)->GetCustomField("Stadt/Städt"), "Köln");
    // Members 3 and 8 plus the newcomer make three: the update of Zoë replaced her row and added
    // none.
    EXPECT_EQ(reopened.Count(kListOne), 3);
    EXPECT_EQ(membertest::QueryTexts(reopened, "SELECT name FROM pragma_index_list('members') "
                                               "ORDER BY name;")
                  .size(),
              2u);
}

} // namespace
