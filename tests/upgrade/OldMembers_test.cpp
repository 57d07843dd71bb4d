/*
 * Builds member tables of two old versions on disk, opens them with CMembers and checks what
 * OldListMembers makes of their rows. WriteOldMemberFile fills and closes the table first;
 * CMembers then opens the same path, and OldListMembers works on that open object, so custom
 * fields set through CMembers show up in the converted records. Rows are addressed by their
 * position in the file, and a deleted row keeps its position. The last test covers the separate
 * file of custom field names.
 */
#include "OldTableWriter.h"
#include "upgrade/CMember.h"
#include "upgrade/CMemberFieldNames.h"
#include "upgrade/OldListMembers.h"

#include "../datalayer/HexFixture.h"
#include "datalayer/ColumnDescriptor.h"
#include "datalayer/StoreMutex.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

using namespace Upgrade;
using datalayertest::ParseHex;

namespace {

struct OldRow {
    std::string email;
    std::string lastName; // bytes as stored
    std::string inactive;
    std::string subscribedAt; // only in files of version 16512
    bool deleted = false;
};

// Writes a member file as the older program left it: its version's columns only.
void WriteOldMemberFile(const std::filesystem::path& path, int version,
                        const std::vector<OldRow>& rows)
{
    // The row count decides how many records are appended, and the callback gets each record's
    // position, which is also its index in `rows`.
    upgradetest::WriteOldTable(
        path, CMember::GetColumnDescriptors(), version, static_cast<int>(rows.size()),
        [&](DataLayer::CSTable& table, int record) {
            const OldRow& row = rows[static_cast<std::size_t>(record)];
            table.SetField(1, row.email);
            table.SetField(2, "Anna");
            // Write takes raw bytes and a length, so the terminator has to be part of the data:
            // "M\xFCller" is 6 bytes and is written as 7.
            std::string lastName = row.lastName + '\0';
            table.Write(4, static_cast<int>(lastName.size()), lastName.data());
            table.SetField(6, row.inactive);
            // ColumnsOfVersion drops columns newer than the file's version, so a 9472 table is not
            // given field 75.
            if (version >= 16512)
                table.SetField(75, row.subscribedAt);
            // The mark comes after the fields, so a deleted row still holds its address and
            // lookups have something to skip.
            if (row.deleted)
                table.MarkDeleted();
        });
}

// Every value a converted record carries, for comparing two conversions.
std::string Describe(const MemberDaemon::MemberRecord& record)
{
    using boost::posix_time::to_simple_string;
    std::string text =
        std::to_string(record.GetId()) + "|" + record.GetOwnerId() + "|" + record.GetEmail() + "|" +
        record.GetFirstName() + "|" + record.GetMiddleName() + "|" + record.GetLastName() + "|" +
        record.GetNotes() + "|" + (record.IsActive() ? "active" : "inactive") + "|" +
        record.GetCurrentFollowUpId() + "|" + to_simple_string(record.GetSubscribedAt()) + "|" +
        to_simple_string(record.GetLastReplyAt()) + "|" + record.GetOptInHeaders() + "|" +
        record.GetLastSentFollowUpId();
    // Pairs are added in the order the record holds them, so two conversions that differ only in
    // field order give different texts.
    for (const auto& [name, value] : record.GetCustomFields())
        text += "|" + name + "=" + value;
    return text;
}

class OldMembersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With the zone fixed, the stored 1000000000 can be compared with 2001-09-09 01:46:40 on a
        // machine in any zone. tzset makes the C library take up the changed variable.
        setenv("TZ", "UTC", 1);
        tzset();
        path_ = testsupport::MakeScratchFolder("members") / "3.MBR";
    }

    std::filesystem::path path_;
};

TEST_F(OldMembersTest, OldRecordsOfEitherVersionConvertIntoMemberRecords)
{
    using boost::posix_time::time_from_string;
    // The same rows are written for both versions. The 9472 file has no column for the
    // subscription time, so anna's date is expected to be unset there.
    struct Case {
        int version;
        boost::posix_time::ptime subscribedAt;
    } cases[] = {
        {9472, boost::posix_time::ptime()},
        {16512, time_from_string("2001-09-09 01:46:40")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The whole folder goes, not just the table, so that custom fields set in the 9472 round
        // cannot reach the 16512 round.
        std::filesystem::remove_all(path_.parent_path());
        std::filesystem::create_directories(path_.parent_path());
        WriteOldMemberFile(path_, c.version,
                           {{"anna@example.org", "M\xFCller", "1", "1000000000"},
                            {"bert@example.org", "Berg", "0", ""},
                            {"gone@example.org", "Weg", "0", "", true},
                            {"carl@example.org", "K\xFChn", "0", "-5"}}); // no field-store row
        CMembers members(path_, false);
        CMember anna = members.GetAt(0);
        anna.SetCustomField("City", "Bonn");
        anna.SetOptInHeaders("X-Opt-In: yes");
        members.GetAt(1).SetCustomField("City", "Wien");

        OldListMembers list("{LIST-GUID}", members);
        // Two members hold a City value, yet the name is listed once.
        EXPECT_EQ(list.GetCustomFieldNames(), std::vector<std::string>{"City"});
        std::unique_ptr<MemberDaemon::MemberRecord> record = list.ToMemberRecord(0);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->GetEmail(), "anna@example.org");
        // The single stored byte FC becomes the two UTF-8 bytes C3 BC.
        EXPECT_EQ(record->GetLastName(), "M\xC3\xBCller");
        // The stored flag means inactive, so "1" turns into IsActive() false and bert's "0" into
        // true.
        EXPECT_FALSE(record->IsActive());
        EXPECT_EQ(record->GetSubscribedAt(), c.subscribedAt);
        EXPECT_EQ(record->GetOptInHeaders(), "X-Opt-In: yes");
        EXPECT_EQ(record->GetCustomFields(),
                  (std::vector<std::pair<std::string, std::string>>{{"City", "Bonn"}}));
        EXPECT_EQ(record->GetId(), 0);
        EXPECT_EQ(record->GetOwnerId(), "{LIST-GUID}");

        std::unique_ptr<MemberDaemon::MemberRecord> bert = list.ToMemberRecord(1);
        ASSERT_TRUE(bert);
        EXPECT_TRUE(bert->IsActive());
        EXPECT_EQ(bert->GetCustomField("City"), "Wien");

        // All at once, through the table and one read of the field store: the same records.
        members.GetAt(1).SetCustomField("Phone", "+43 1");
        // Phone is new since `list` was built and its names were read, and anna has no value for
        // it, so both ways of converting must cope with a late name and a missing value.
        std::vector<std::shared_ptr<MemberDaemon::MemberRecord>> all;
        EXPECT_TRUE(list.ToMemberRecords(all));
        ASSERT_EQ(all.size(), 3u);
        // Positions in the file of the three live rows. Row 2 is deleted, so all[2] is compared
        // with row 3, carl.
        const int live[] = {0, 1, 3};
        for (std::size_t at = 0; at < all.size(); ++at)
            EXPECT_EQ(Describe(*all[at]), Describe(*list.ToMemberRecord(live[at])));
    }
}

TEST_F(OldMembersTest, LookupsSkipDeletedRecordsAndClearEmptiesEveryFile)
{
    // Rows 1 and 2 hold the same address apart from case, and the earlier one is deleted.
    WriteOldMemberFile(path_, 16512,
                       {{"anna@example.org", "A", "0", ""},
                        {"Bert@Example.org", "B", "0", "", true},
                        {"bert@example.org", "C", "0", ""}});
    // Sorted by other case rules and naming a record that does not exist.
    testsupport::WriteFileBytes(path_.string() + ".IDX", ParseHex("02000000 00000000 07000000"));
    CMembers members(path_, false);
    members.GetAt(0).SetCustomField("City", "Bonn");

    // Row 1 matches too when case is ignored, but it is deleted, so the answer is 2.
    EXPECT_EQ(members.FindFirstByEmail("BERT@example.ORG"), 2);
    EXPECT_EQ(members.FindFirstByEmail("anna@example.org"), 0);
    EXPECT_EQ(members.FindFirstByEmail("carl@example.org"), -1);

    OldListMembers list("{LIST-GUID}", members);
    EXPECT_EQ(list.GetActiveIndexes(), (std::vector<int>{0, 2}));
    // A deleted row is an error for GetMember, while ToMemberRecord answers with null.
    EXPECT_THROW(list.GetMember(1), std::runtime_error);
    EXPECT_EQ(list.ToMemberRecord(1), nullptr);

    // Clearing must reach the index file, the field names and the stored field values as well as
    // the table; otherwise old values could turn up under new rows that reuse the positions.
    members.Clear();
    EXPECT_EQ(members.GetCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(path_.string() + ".IDX"));
    EXPECT_TRUE(members.GetCustomFieldMapper()->GetColumnNames().empty());
    EXPECT_EQ(members.GetCustomFieldMapper()->ExecuteInt("SELECT COUNT(*) FROM fields;"), 0);
    EXPECT_EQ(members.FindFirstByEmail("anna@example.org"), -1);
}

TEST(MemberFieldNamesTest, HoldsOneRecordOfSixtyFourSlots)
{
    std::filesystem::path path = testsupport::MakeScratchFolder("names") / "3.MCF";
    {
        // A new file already counts 64 slots before a name is set, so 63 is the last valid index.
        // The block closes the file before it is opened again.
        CMemberFieldNames names(path, false);
        EXPECT_EQ(names.GetCount(), 64);
        EXPECT_EQ(names.GetName(63), "");
        names.SetName(0, "City");
        names.SetName(63, "Zip");
    }
    CMemberFieldNames reopened(path, false);
    EXPECT_EQ(reopened.GetName(0), "City");
    // Slots keep their positions: the unset slot 1 stays empty and "Zip" is not moved up.
    EXPECT_EQ(reopened.GetName(1), "");
    EXPECT_EQ(reopened.GetName(63), "Zip");
}

} // namespace
