/*
 * Checks the journal that keeps each delivery result on disk until it has been applied. Results go
 * in through the Record calls, each appended to the file; the counts and GetRecords answer from
 * what is still waiting, and ApplyAndClear hands the waiting records to a callback and then
 * empties the file. Open must come first and reads back what an earlier run left, so many tests
 * write chosen bytes to the path, open it and compare the records, the file and the log lines. The
 * rest covers failed applies, closed or held files, several sending threads and a killed writer
 * process.
 */
#include "jobdaemon/DeliveryAuditMapper.h"

#include "jobdaemon/Exception.h"
#include "utility/log/Log.h"

#include "support/KilledChild.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

#include <boost/date_time/posix_time/time_parsers.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using boost::posix_time::ptime;
using boost::posix_time::time_from_string;
using JobDaemon::DeliveryAuditMapper;
using JobDaemon::DeliveryRecord;
using Records = DeliveryAuditMapper::Records;

// Whole seconds, because the journal's time text has no smaller unit: a fraction here would be
// lost on the way through the file and the comparisons would fail.
const ptime RecordTime = time_from_string("2012-09-19 14:03:22");

std::filesystem::path AuditPath(const std::string& name)
{
    return testsupport::MakeScratchFolder(name) / "jobs.db3.audit";
}

using testsupport::LogCapture;

// Copies the records out through the callback. As the callback returns normally, ApplyAndClear
// goes on to empty the journal, so a second call gives an empty list.
Records ApplyAll(DeliveryAuditMapper& audit)
{
    Records applied;
    audit.ApplyAndClear([&](const Records& records) { applied = records; });
    return applied;
}

// Takes ints so that values from 0x80 up can be written in braces; as a list of char they would be
// refused as narrowing where char is signed.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

// The state comes before the time here, unlike in DeliveryRecord, so that the time can be left
// out. States in these tests are 0 for gave up, 1 for sent and 2 for will retry.
DeliveryRecord Record(std::int64_t recipient, std::int64_t job, std::int32_t state,
                      ptime time = RecordTime)
{
    return DeliveryRecord{recipient, job, time, state};
}

// A record is its mark, the 39 bytes of its fields and their CRC-32; files written before
// records had a mark and a check hold the fields alone, and still read.
TEST(DeliveryAuditMapper, WritesTheGoldenMarkedRecordAndReadsThePlainOne)
{
    ManualClock clock(RecordTime + boost::posix_time::milliseconds(250)); // whole seconds kept
    auto path = AuditPath("golden");
    DeliveryAuditMapper audit;
    audit.Open(path);
    audit.RecordWillRetry(0x0102030405060708, -2);

    // Numbers are stored lowest byte first, negative ones in two's complement, so job -2 is FE
    // followed by seven FF. The four-byte length counts the characters of the time text that
    // follows it, 15 for "20120919T140322".
    const std::string fields = Bytes({0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // recipient
                                      0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, // job -2
                                      0x0F, 0x00, 0x00, 0x00}) +                      // n = 15
                               "20120919T140322" +
                               Bytes({0x02, 0x00, 0x00, 0x00}); // state
    ASSERT_EQ(fields.size(), 39u);
    // Mark, fields and check make 8 + 39 + 4 = 51 bytes. Within a marked record the recipient
    // starts at byte 8, the job at 16, the length at 24, the time at 28, the state at 43 and the
    // check at 47; the damage tests below rely on these offsets.
    const std::string golden = Bytes({'Z', 'Q', 'K', 'J', 0x01, 0xA5, 0x5A, 0xF7}) + fields +
                               Bytes({0x35, 0xD7, 0x80, 0x9C}); // CRC-32 of the fields
    EXPECT_EQ(testsupport::ReadFileBytes(path), golden);
    EXPECT_EQ(audit.GetRecords(-2), Records{Record(0x0102030405060708, -2, 2)});

    // The same bytes read back as that record, and so do the plain ones, before marked ones.
    audit.Close();
    // The plain record must come first to show that the reader tells the two forms apart record by
    // record, not once for the whole file.
    testsupport::WriteFileBytes(path, fields + golden);
    audit.Open(path);
    EXPECT_EQ(audit.GetRecords(-2),
              (Records{Record(0x0102030405060708, -2, 2), Record(0x0102030405060708, -2, 2)}));
}

TEST(DeliveryAuditMapper, CountsPerJobUntilTheRecordsAreApplied)
{
    ManualClock clock(RecordTime);
    auto path = AuditPath("counts");
    DeliveryAuditMapper audit;
    audit.Open(path);
    EXPECT_TRUE(ApplyAll(audit).empty()) << "an empty journal applies nothing";

    audit.RecordSent(1, 7);
    audit.RecordWillRetry(2, 7);
    audit.RecordSent(3, 7);
    audit.RecordGaveUp(4, 8);
    EXPECT_EQ(audit.CountSent(7), 2);
    EXPECT_EQ(audit.CountWillRetry(7), 1);
    EXPECT_EQ(audit.CountGaveUp(7), 0);
    EXPECT_EQ(audit.CountGaveUp(8), 1);
    EXPECT_TRUE(audit.GetRecords(9).empty());

    EXPECT_EQ(ApplyAll(audit),
              (Records{Record(1, 7, 1), Record(2, 7, 2), Record(3, 7, 1), Record(4, 8, 0)}));
    // No count can be negative, so a sum of 0 shows that the apply cleared all three of them.
    EXPECT_EQ(audit.CountSent(7) + audit.CountWillRetry(7) + audit.CountGaveUp(8), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_TRUE(ApplyAll(audit).empty());

    audit.RecordSent(5, 7); // at the start of the emptied file, not where the old end was
    EXPECT_EQ(testsupport::ReadFileBytes(path), JobDaemon::EncodeDeliveryRecord(Record(5, 7, 1)));
    EXPECT_EQ(ApplyAll(audit), Records{Record(5, 7, 1)});
}

TEST(DeliveryAuditMapper, ReopenAfterACrashRestoresTheCountsAndAppliesInOrder)
{
    ManualClock clock(RecordTime);
    auto path = AuditPath("reopen");
    {
        DeliveryAuditMapper crashed;
        crashed.Open(path);
        crashed.RecordSent(11, 1);
        // Moves the clock between records, so that the times compared below can only match if they
        // were read from the file and not taken anew when it was reopened.
        clock.Advance(boost::posix_time::seconds(5));
        crashed.RecordGaveUp(12, 2);
        crashed.RecordWillRetry(13, 1);
    } // never applied
    // The first mapper has to be gone by now: its destructor lets go of the file, and a journal
    // still held by another mapper cannot be opened.
    DeliveryAuditMapper audit;
    audit.Open(path);
    EXPECT_EQ(audit.CountSent(1), 1);
    EXPECT_EQ(audit.CountWillRetry(1), 1);
    EXPECT_EQ(audit.CountGaveUp(2), 1);
    const ptime later = RecordTime + boost::posix_time::seconds(5);
    EXPECT_EQ(ApplyAll(audit),
              (Records{Record(11, 1, 1), Record(12, 2, 0, later), Record(13, 1, 2, later)}));
}

TEST(DeliveryAuditMapper, FailedApplyKeepsEveryRecordForTheNextTick)
{
    ManualClock clock(RecordTime);
    DeliveryAuditMapper audit;
    audit.Open(AuditPath("apply-fails"));
    audit.RecordSent(1, 7);
    // The callback's exception passes through ApplyAndClear to the caller, and the file is emptied
    // only after a callback that returns. A database failure therefore loses no result.
    EXPECT_THROW(audit.ApplyAndClear([](const Records&) { throw std::runtime_error("database"); }),
                 std::runtime_error);
    EXPECT_EQ(audit.CountSent(7), 1);
    // A failed apply leaves the journal open and usable: this record is added behind the kept one,
    // and the next apply gets both in order.
    audit.RecordSent(2, 7);
    EXPECT_EQ(ApplyAll(audit), (Records{Record(1, 7, 1), Record(2, 7, 1)}));
}

// Power lost in the middle of a write leaves part of the last record.
TEST(DeliveryAuditMapper, TornLastRecordEndsTheJournalAndIsCutOff)
{
    ManualClock clock(RecordTime);
    const std::string whole = JobDaemon::EncodeDeliveryRecord(Record(1, 7, 1)) +
                              JobDaemon::EncodeDeliveryRecord(Record(2, 7, 2));
    const std::string torn = JobDaemon::EncodeDeliveryRecord(Record(3, 7, 1));
    // The cuts fall inside the mark (1 and 7), right after it (8), inside the job id (19 and 20),
    // seven characters into the time (35, as the time starts at 28) and one byte before the end of
    // the check (50).
    for (std::size_t kept : {std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{19},
                             std::size_t{20}, std::size_t{35}, torn.size() - 1}) {
        SCOPED_TRACE("torn after " + std::to_string(kept) + " bytes");
        auto path = AuditPath("torn");
        testsupport::WriteFileBytes(path, whole + torn.substr(0, kept));
        LogCapture log;

        DeliveryAuditMapper audit;
        audit.Open(path);
        EXPECT_EQ(audit.GetRecords(7), (Records{Record(1, 7, 1), Record(2, 7, 2)}));
        // Opening cuts the file back to the two whole records, 2 * 51 = 102 bytes. Left in place,
        // the torn bytes would stand between those records and the next one appended.
        EXPECT_EQ(std::filesystem::file_size(path), whole.size());
        EXPECT_THAT(log.Taken(),
                    testing::ElementsAre(testing::AllOf(testing::HasSubstr("[WARNING]"),
                                                        testing::HasSubstr("incomplete record"))));

        // Later records follow the last whole one and read back.
        audit.RecordSent(4, 7);
        // Closing and opening again makes the mapper read the file, so the result below depends on
        // where record 4 was really written.
        audit.Close();
        audit.Open(path);
        EXPECT_EQ(ApplyAll(audit), (Records{Record(1, 7, 1), Record(2, 7, 2), Record(4, 7, 1)}));
    }
}

// One bad record never stops the journal: it is skipped with an error line, and the next apply
// empties the file as usual.
TEST(DeliveryAuditMapper, SkipsRecordsItCannotUnderstand)
{
    ManualClock clock(RecordTime);
    using JobDaemon::EncodePlainDeliveryRecord;
    std::string unknownState = EncodePlainDeliveryRecord(Record(2, 7, 1));
    // The state is the last four bytes, lowest first, so this changes its low byte from 1 to 9.
    unknownState[unknownState.size() - 4] = 9;
    std::string badTime = EncodePlainDeliveryRecord(Record(3, 7, 1));
    // In a plain record the time follows two 8-byte ids and the 4-byte length, so it starts at 20.
    // The new text is also 15 characters long: the length field stays true, and the reader still
    // finds the next record 39 bytes on.
    badTime.replace(20, 15, "not a time text");
    auto path = AuditPath("bad-records");
    testsupport::WriteFileBytes(path, EncodePlainDeliveryRecord(Record(1, 7, 1)) + unknownState +
                                          badTime + EncodePlainDeliveryRecord(Record(4, 7, 0)));
    LogCapture log;

    DeliveryAuditMapper audit;
    audit.Open(path);
    EXPECT_EQ(audit.GetRecords(7), (Records{Record(1, 7, 1), Record(4, 7, 0)}));
    EXPECT_THAT(log.Taken(),
                testing::ElementsAre(testing::AllOf(testing::HasSubstr("[ERROR]"),
                                                    testing::HasSubstr("an unknown state"),
                                                    testing::HasSubstr("recipient 2")),
                                     testing::AllOf(testing::HasSubstr("[ERROR]"),
                                                    testing::HasSubstr("an unreadable time"),
                                                    testing::HasSubstr("recipient 3"))));
    // The skipped records do not reach the callback either, yet the apply empties the whole file,
    // so they are not reported again at the next opening.
    EXPECT_EQ(ApplyAll(audit), (Records{Record(1, 7, 1), Record(4, 7, 0)}));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);

    // In a file of plain records (no mark to look for) a length no writer makes hides where
    // anything after it starts: the rest is dropped, and the file is kept aside as it was.
    std::string garbage = EncodePlainDeliveryRecord(Record(5, 7, 1));
    // Byte 17 is the second byte of the length, which grows from 15 to 15 + 0x40 * 256 = 16399.
    garbage[17] = 0x40;
    const std::string damaged = EncodePlainDeliveryRecord(Record(1, 7, 1)) + garbage +
                                EncodePlainDeliveryRecord(Record(6, 7, 1));
    testsupport::WriteFileBytes(path, damaged);
    audit.Close();
    audit.Open(path);
    EXPECT_EQ(audit.GetRecords(7), Records{Record(1, 7, 1)});
    // Only the first record's 39 bytes stay in the journal. Record 6 is whole, but without a mark
    // its start cannot be found, so it survives only in the copy kept aside.
    EXPECT_EQ(std::filesystem::file_size(path), 39u);
    EXPECT_EQ(testsupport::ReadFileBytes(path.string() + ".damaged"), damaged);
    EXPECT_THAT(log.Containing(".damaged"),
                testing::ElementsAre(testing::AllOf(testing::HasSubstr("[ERROR]"),
                                                    testing::HasSubstr("unreadable"))));
}

// Damaged bytes in the middle of a journal cost no later result: the reader goes on at the next
// sound record, says so once (not again at the apply) and keeps a copy of the file as it was.
TEST(DeliveryAuditMapper, ADamagedRecordInTheMiddleKeepsEveryLaterResult)
{
    ManualClock clock(RecordTime);
    struct Case {
        const char* name;
        std::size_t at; // the byte of the second record that is changed
        char value;
    };
    // Offsets written as 8 + n are n bytes into the fields, after the mark. Lengths of 0x40, 0x05
    // and 0x1F instead of 15 would put the check 49 bytes late, 10 early or 16 late, so the reader
    // cannot find the next record by trusting the length. Byte 49 lies in the check itself, and
    // byte 3 in the mark.
    const std::vector<Case> cases = {
        {"length field too long", 8 + 16, 0x40},
        {"length field shorter", 8 + 16, 0x05},
        {"length field longer", 8 + 16, 0x1F},
        {"time text", 8 + 22, 'x'},
        {"state", 8 + 35, 0x09},
        {"check", 49, 0x00},
        {"mark", 3, 'j'},
        {"recipient id", 9, 0x7F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string second = JobDaemon::EncodeDeliveryRecord(Record(2, 7, 1));
        second[c.at] = c.value;
        std::string later;
        // Recipients 3, 4, 5 and 6 get the states 0, 1, 2 and 0, so every state is read back after
        // the damage.
        for (std::int64_t recipient = 3; recipient <= 6; ++recipient)
            later += JobDaemon::EncodeDeliveryRecord(Record(recipient, 7, recipient % 3));
        const std::string damaged =
            JobDaemon::EncodeDeliveryRecord(Record(1, 7, 1)) + second + later;
        auto path = AuditPath("damaged");
        testsupport::WriteFileBytes(path, damaged);
        LogCapture log;

        DeliveryAuditMapper audit;
        audit.Open(path);
        // Appended after the opening has dealt with the damage: the new result must come after the
        // four later records and be applied with them.
        audit.RecordSent(8, 7);
        const Records expected = {Record(1, 7, 1), Record(3, 7, 0), Record(4, 7, 1),
                                  Record(5, 7, 2), Record(6, 7, 0), Record(8, 7, 1)};
        EXPECT_EQ(audit.GetRecords(7), expected);
        EXPECT_EQ(ApplyAll(audit), expected);
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
        EXPECT_EQ(testsupport::ReadFileBytes(path.string() + ".damaged"), damaged);
        // Read last, so that the single expected line covers the opening, the new record, the
        // query and the apply together.
        EXPECT_THAT(log.Taken(),
                    testing::ElementsAre(testing::AllOf(testing::HasSubstr("[ERROR]"),
                                                        testing::HasSubstr("damaged bytes"))));
    }
}

TEST(DeliveryAuditMapper, ClosedOrHeldFilesAreRefusedWithTheirTexts)
{
    auto path = AuditPath("closed");
    DeliveryAuditMapper audit;
    // Passes only if the operation throws the journal's own exception with exactly this text;
    // returning normally counts as a failure.
    auto expectClosed = [&](const std::function<void()>& operation) {
        try {
            operation();
            ADD_FAILURE() << "a closed journal was used";
        } catch (const JobDaemon::Exception& error) {
            EXPECT_STREQ(error.what(), "Delivery audit log is closed.");
        }
    };
    expectClosed([&] { audit.RecordSent(1, 1); });
    expectClosed([&] { audit.GetRecords(1); });
    expectClosed([&] { audit.CountSent(1); });
    expectClosed([&] { ApplyAll(audit); });
    // Closing a journal that was not opened is allowed, unlike the other calls above.
    EXPECT_NO_THROW(audit.Close());

    audit.Open(path);
    DeliveryAuditMapper second;
    try {
        second.Open(path);
        ADD_FAILURE() << "a journal held by another opener was opened again";
    } catch (const JobDaemon::Exception& error) {
        EXPECT_EQ(error.what(), "Cannot open delivery audit file \"" + path.string() + "\".");
    }
    // The refused Open must leave this mapper closed, not half open on a file that the first one
    // holds.
    expectClosed([&] { second.RecordSent(1, 1); });

    audit.RecordSent(1, 1);
    audit.Delete();
    EXPECT_FALSE(std::filesystem::exists(path));
    // Delete closes the journal as well as removing the file. That also ends the hold on the path,
    // which is why the second mapper can open it next.
    expectClosed([&] { audit.CountSent(1); });
    second.Open(path);
    EXPECT_EQ(second.CountSent(1), 0) << "a deleted journal starts empty";
}

TEST(DeliveryAuditMapper, ConcurrentSendersWriteWholeRecords)
{
    auto path = AuditPath("threads");
    DeliveryAuditMapper audit;
    audit.Open(path);
    std::vector<std::thread> senders;
    // Four threads share one mapper, and each writes 40 records for its own job; job 2, for
    // example, writes recipients 2000 to 2039.
    for (int job = 1; job <= 4; ++job)
        senders.emplace_back([&audit, job] {
            for (int i = 0; i < 40; ++i)
                audit.RecordSent(job * 1000 + i, job);
        });
    for (std::thread& sender : senders)
        sender.join();
    // Reopening forces a read from disk, so two records mixed together in the file would show up
    // here.
    audit.Close();
    audit.Open(path);
    for (int job = 1; job <= 4; ++job) {
        // Records of different jobs may interleave in any order, but those of one job come from
        // one thread and must keep its order. The size is asserted first because the loop indexes
        // up to 39.
        Records records = audit.GetRecords(job);
        ASSERT_EQ(records.size(), 40u);
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(records[static_cast<std::size_t>(i)].recipientId, job * 1000 + i);
    }
}

// A sending process killed at a random moment while it appends: the journal holds whole records
// only, in the order they were written.
TEST(DeliveryAuditMapper, KilledWriterLeavesWholeRecordsOnly)
{
    std::mt19937 random(20120919);
    // Summed over all rounds, since a single round may be killed before its first record. The
    // check at the end makes sure the test did not pass on empty journals alone.
    std::size_t written = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto path = AuditPath("crash");
        pid_t child = testsupport::StartChild([&path] {
            DeliveryAuditMapper audit;
            audit.Open(path);
            // The loop has no end, so only the kill stops the child. Recipients count up from 1
            // and the job is derived from the recipient, which lets the parent work out what each
            // record must hold from its position alone.
            for (std::int64_t recipient = 1;; ++recipient) {
                audit.RecordSent(recipient, recipient % 3);
                testsupport::ReportProgress();
            }
        });
        ASSERT_GT(child, 0);
        ASSERT_TRUE(testsupport::KillAtRandom(child, random, 5'000, 65'000))
            << "the writer stopped on its own";

        LogCapture log;
        DeliveryAuditMapper audit;
        audit.Open(path);
        Records records = ApplyAll(audit);
        written += records.size();
        for (std::size_t i = 0; i < records.size(); ++i) {
            // Position i must hold recipient i + 1: a lost, repeated or reordered record would
            // shift the numbers.
            ASSERT_EQ(records[i].recipientId, static_cast<std::int64_t>(i + 1));
            ASSERT_EQ(records[i].jobId, records[i].recipientId % 3);
            ASSERT_EQ(records[i].state, DeliveryRecord::Sent);
        }
        EXPECT_TRUE(log.Taken().empty()) << "a kill leaves no partial record";
    }
    EXPECT_GT(written, 0u) << "the writers were killed before they wrote anything";
}

} // namespace
