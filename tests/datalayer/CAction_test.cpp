/*
 * Writes action log records to files in scratch folders and reads them back, both through single
 * field setters and through whole-record appends. CActions stands for the log file, and the
 * CAction from its GetAt reads and writes one record in place, so two of them at the same record
 * see each other's changes. The tests hold the file format steady: the record length, the range of
 * stored times and the exact bytes each way of appending leaves.
 */
#include "datalayer/CAction.h"

#include "RecordLength.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>

using namespace DataLayer;

namespace {

std::filesystem::path NewLogPath()
{
    return testsupport::MakeScratchFolder("actions") / "3.ACL";
}

TEST(CActionTest, RecordLengthIsTheLogFormats)
{
    EXPECT_EQ(datalayertest::RecordLengthOf<CActions>("1.ACL"), 479);
}

// The codes 5 and -1 lie just outside the range 0 to 4 on either side and must give an empty name.
TEST(CActionTest, TypeNamesCoverTheFiveCodesOnly)
{
    const struct {
        int type;
        const char* name;
    } cases[] = {{0, "Subscribe"},  {1, "Unsubscribe"},
                 {2, "Manual Add"}, {3, "Manual Remove"},
                 {4, "Send"},       {5, ""},
                 {-1, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(CAction::GetTypeName(c.type), c.name) << c.type;
}

TEST(CActionTest, AppendedWithInitialisationReadsEmptyUntilWritten)
{
    CActions actions(NewLogPath(), false, nullptr);
    CAction action = actions.GetAt(actions.Append(true));
    EXPECT_EQ(action.GetEmail(), "");
    EXPECT_EQ(action.GetSource(), "");
    EXPECT_EQ(action.GetTime(), 0);

    action.SetEmail("ann@example.org");
    action.SetTime(1700000000);
    action.SetSource("Manual");
    action.SetType(CAction::typeManualAdd);
    // Read through a temporary copy of the log, so the values must have gone into the record and
    // not just into action. The record object remains usable after that copy is gone.
    CAction reread = CActions(actions).GetAt(0);
    EXPECT_EQ(reread.GetEmail(), "ann@example.org");
    EXPECT_EQ(reread.GetTime(), 1700000000);
    EXPECT_EQ(reread.GetSource(), "Manual");
    EXPECT_EQ(reread.GetType(), 2);
    // Read as a plain field, the time is decimal text.
    EXPECT_EQ(reread.GetField(2), "1700000000");

    action.Reset(); // the type is not part of a reset
    EXPECT_EQ(reread.GetEmail(), "");
    EXPECT_EQ(reread.GetTime(), 0);
    EXPECT_EQ(reread.GetType(), 2);
}

TEST(CActionTest, TimesRoundTripOverTheSigned32BitRangeAndWrapBeyondIt)
{
    CActions actions(NewLogPath(), false, nullptr);
    CAction action = actions.GetAt(actions.Append(true));
    // The minimum is also the longest text, -2147483648 with 11 characters, so it shows that the
    // column has room for the sign and all ten digits.
    const std::int64_t inRange[] = {std::numeric_limits<std::int32_t>::min(), -1, 0, 1,
                                    std::numeric_limits<std::int32_t>::max()};
    for (std::int64_t time : inRange) {
        action.SetTime(time);
        EXPECT_EQ(action.GetField(2), std::to_string(time));
        EXPECT_EQ(action.GetTime(), time);
    }
    // 2147483648 is one more than the maximum; only its low 32 bits count, and they read back as
    // -2147483648.
    action.SetTime(std::int64_t{1} << 31); // 2038-01-19 03:14:08 UTC
    EXPECT_EQ(action.GetTime(), std::numeric_limits<std::int32_t>::min());
}

// The whole-record appends, one at a time or many in one write, leave exactly the bytes that an
// append and four field writes leave, over-long texts cut and times wrapped alike.
TEST(CActionTest, WholeAppendsLeaveTheBytesOfAnAppendAndItsFieldWrites)
{
    // These texts have 212 and 304 characters, 516 together, which is more than the whole record
    // length of 479, so they cannot both be stored uncut.
    const std::string longEmail = std::string(200, 'e') + "@example.org";
    const std::string longSource = "Job " + std::string(300, 'j');
    const ActionEntry entries[] = {
        {"ann@example.org", 1700000000, "Manual", CAction::typeManualAdd},
        {longEmail, (std::int64_t{1} << 31) + 5, longSource, CAction::typeSend},
        {"", -7, "", CAction::typeSubscribe},
    };
    const auto fieldByField = NewLogPath();
    const auto whole = fieldByField.parent_path() / "4.ACL";
    const auto many = fieldByField.parent_path() / "5.ACL";
    {
        // The logs live in a block of their own, so they are closed before the files' bytes are
        // compared.
        CActions byField(fieldByField, false, nullptr);
        CActions inOne(whole, false, nullptr);
        for (const ActionEntry& entry : entries) {
            CAction action = byField.GetAt(byField.Append(true));
            action.SetEmail(entry.email);
            action.SetTime(entry.time);
            action.SetSource(entry.source);
            action.SetType(entry.type);
            // The index returned must keep step with the other log, so a skipped or doubled record
            // would show here.
            EXPECT_EQ(inOne.AppendWhole(entry), action.GetIndex());
        }
        EXPECT_EQ(inOne.GetAt(1).GetTime(), std::numeric_limits<std::int32_t>::min() + 5);
        CActions inMany(many, false, nullptr);
        // Split into one and two entries so that the second write starts behind an existing
        // record.
        inMany.AppendWholeMany({entries[0]});
        inMany.AppendWholeMany({entries[1], entries[2]});
        EXPECT_EQ(inMany.GetCount(), 3);
    }
    EXPECT_EQ(testsupport::ReadFileBytes(whole), testsupport::ReadFileBytes(fieldByField));
    EXPECT_EQ(testsupport::ReadFileBytes(many), testsupport::ReadFileBytes(fieldByField));
}

} // namespace
