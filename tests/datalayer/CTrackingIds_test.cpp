// SMI.DAT over a real table file: the searches, deleted records, letter case, 64-bit times and
// records of older versions, reopening.
#include "datalayer/CTrackingIds.h"

#include "TraceCapture.h"
#include "support/TestSupport.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace DataLayer;
namespace fs = std::filesystem;

namespace {

// Each test gets its own scratch folder with a fresh SMI.DAT, fills it through Add or Append, and
// then asks the open table. The CTrackingId objects are handles onto a record: what their setters
// write is what the searches on ids_ find later. The tests rely on that when they change a record,
// its time or its deleted state and then read it back.
class TrackingIds : public testing::Test {
protected:
    int Add(const std::string& id, const std::string& recipient, const std::string& sender)
    {
        // The record is a local handle, yet its fields outlast it in the table. Field 3, the
        // creation time, is not set here because Append(true) has filled it already.
        int index = ids_.Append(true);
        CTrackingId record = ids_.GetAt(index);
        record.SetField1(id);
        record.SetField2(recipient);
        record.SetField4(sender);
        return index;
    }

    // Declared before ids_ because members are initialised in this order and ids_ opens the table
    // at this path.
    fs::path path_ = testsupport::MakeScratchFolder("smi") / "SMI.DAT";
    CTrackingIds ids_{path_, false, nullptr};
};

TEST_F(TrackingIds, SearchesMatchLiveRecordsOnly)
{
    ids_.GetAt(Add("1001", "gone@example.com", "list@example.com")).Delete();
    Add("1002", "Zoë.Müller@Example.DE", "List@Example.com");
    Add("1002", "second@example.com", "other@example.com");

    EXPECT_FALSE(ids_.Contains("1001"));
    EXPECT_FALSE(ids_.FindByIdAndRecipient("1001", "gone@example.com"));
    EXPECT_FALSE(ids_.FindByIdAndSender("1001", "list@example.com"));
    EXPECT_EQ(ids_.GetRecipientById("1001"), "");

    EXPECT_TRUE(ids_.Contains("1002"));
    EXPECT_FALSE(ids_.Contains("01002")) << "ids compare byte for byte";
    EXPECT_FALSE(ids_.Contains("100"));
    // Case folding goes beyond ASCII: Ë matches ë and Ü matches ü. Accents still count, so plain
    // "zoe.muller" is refused below.
    EXPECT_TRUE(ids_.FindByIdAndRecipient("1002", "zoË.mÜller@example.de"));
    EXPECT_TRUE(ids_.FindByIdAndRecipient("1002", "second@example.com")) << "not only the first";
    EXPECT_FALSE(ids_.FindByIdAndRecipient("1002", "zoe.muller@example.de"));
    EXPECT_FALSE(ids_.FindByIdAndRecipient("01002", "second@example.com"));
    EXPECT_TRUE(ids_.FindByIdAndSender("1002", "list@example.COM"));
    EXPECT_FALSE(ids_.FindByIdAndSender("1002", "second@example.com"));
    // Two live records carry this id. The one appended first answers, with its address in the
    // letter case it was stored in.
    EXPECT_EQ(ids_.GetRecipientById("1002"), "Zoë.Müller@Example.DE");
    EXPECT_EQ(ids_.GetRecipientById("9999"), "");
}

TEST_F(TrackingIds, SenderSearchTracesItsComparisons)
{
    Add("7", "a@example.com", "sender@example.com");
    std::string trace = datalayertest::TraceOf([&] { ids_.FindByIdAndSender("7", "x@y.z"); });
    EXPECT_NE(trace.find("Comparing x@y.z with sender@example.com"), std::string::npos) << trace;
}

TEST_F(TrackingIds, AppendedRecordsStartEmptyAndMadeNow)
{
    // Taken before the append, so that with the second clock reading below it brackets the
    // creation time even when a second passes in between.
    std::int64_t before = std::time(nullptr);
    CTrackingId record = ids_.GetAt(ids_.Append(true));
    EXPECT_EQ(record.GetField1(), "");
    EXPECT_EQ(record.GetField2(), "");
    EXPECT_EQ(record.GetField4(), "");
    EXPECT_GE(record.GetCreated(), before);
    EXPECT_LE(record.GetCreated(), std::time(nullptr));
    EXPECT_EQ(fs::file_size(path_), 100u + 291u) << "the record layout of the Windows program";
}

TEST_F(TrackingIds, TimesAre64BitAndOlderTextsReadTheSame)
{
    CTrackingId record = ids_.GetAt(ids_.Append(true));
    struct Case {
        const char* stored;
        std::int64_t time;
    };
    // The leading number is read and the rest ignored: blanks and a sign may come first, "+7x"
    // stops at the x and gives 7, and text without digits gives 0.
    const Case older[] = {{"1234567890", 1234567890},
                          {"2147483647", 2147483647},
                          {" 42", 42},
                          {"+7x", 7},
                          {"-5", -5},
                          {"", 0},
                          {"abc", 0}};
    for (const Case& each : older) {
        record.SetField3(each.stored);
        EXPECT_EQ(record.GetCreated(), each.time) << each.stored;
    }

    const std::int64_t year2100 = 4102444800;
    record.SetCreated(year2100);
    EXPECT_EQ(record.GetField3(), "4102444800");
    EXPECT_EQ(record.GetCreated(), year2100);
    EXPECT_THROW(record.SetCreated(10'000'000'000'000'000), CZqkException)
        << "too wide for the column";
}

TEST_F(TrackingIds, ExpiresAfterTheTimeOut)
{
    CTrackingId record = ids_.GetAt(ids_.Append(true));
    const std::int64_t now = 4102444800; // past 2038 on purpose
    const std::int64_t fourteenDays = 1209600;
    // An age equal to the time-out is still kept; one second more expires the record.
    record.SetCreated(now - fourteenDays);
    EXPECT_FALSE(record.IsExpired(fourteenDays, now));
    record.SetCreated(now - fourteenDays - 1);
    EXPECT_TRUE(record.IsExpired(fourteenDays, now));
}

TEST_F(TrackingIds, ReopensAfterCloseAndCopiesShareTheTable)
{
    Add("55", "a@example.com", "b@example.com");
    // Copied before the close and never reopened itself, so it can find "55" only through the
    // table ids_ opens again.
    CTrackingIds copy = ids_;
    ids_.Close();
    ids_.Open(path_);
    EXPECT_TRUE(copy.Contains("55"));
    Add("56", "c@example.com", "d@example.com");
    EXPECT_TRUE(copy.Contains("56"));

    fs::path folder = testsupport::MakeScratchFolder("smi-folder");
    ids_.Close();
    try {
        ids_.Open(folder);
        ADD_FAILURE() << "a folder opened as the table";
    } catch (const CZqkException& error) {
        EXPECT_EQ(error.GetMessage(), "Error opening tracking ids database.");
    }
}

} // namespace
