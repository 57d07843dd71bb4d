// The import run on a worker over real files: every record arrives once, in file order, in
// batches no larger than asked, with unreadable rows in their place and the worker never more
// than the allowed batches ahead; an error part-way arrives after the records before it; Cancel
// stops the worker and nothing is delivered after it. The presenter's own views hear nothing.
// Behind it the taking worker: the file read on one thread, the batches taken on another, neither
// the caller's, and Stop ending the taking.
#include "importexport/BackgroundImport.h"
#include "importexport/BatchTaker.h"
#include "importexport/TextFileSources.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Import::ImportBatch;

std::string WriteImportFile(const std::string& bytes)
{
    const auto path = testsupport::MakeScratchFolder("background") / "file.csv";
    testsupport::WriteFileBytes(path, bytes);
    return path.string();
}

// `count` addresses, one a line, no header.
std::string AddressLines(int count)
{
    std::string file;
    for (int i = 0; i < count; ++i)
        file += "user" + std::to_string(i) + "@x.org\n";
    return file;
}

// An import of such a file, its one column mapped to Email.
struct AddressFileImport {
    explicit AddressFileImport(int count) : source(WriteImportFile(AddressLines(count)))
    {
        editor.SetFirstRowIsHeader(false);
        editor.SetMapping("Column #1", "Email");
    }
    Import::ExcelCsvFileSource source;
    Import::ImportEditor editor{source};
};

// The receiving side as the GUI thread has it: batches queue up and are taken one at a time.
class BatchInbox {
public:
    void Deliver(ImportBatch batch)
    {
        std::lock_guard lock(mutex_);
        ++delivered_;
        mostAhead_ = std::max(mostAhead_, delivered_ - taken_);
        batches_.push_back(std::move(batch));
        arrived_.notify_one();
    }
    // The next batch, or false when none came within a minute (a hang detector).
    bool Take(ImportBatch& batch)
    {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, std::chrono::seconds(60), [this] { return !batches_.empty(); }))
            return false;
        batch = std::move(batches_.front());
        batches_.pop_front();
        ++taken_;
        return true;
    }
    std::size_t Delivered()
    {
        std::lock_guard lock(mutex_);
        return delivered_;
    }
    std::size_t MostAhead()
    {
        std::lock_guard lock(mutex_);
        return mostAhead_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<ImportBatch> batches_;
    std::size_t delivered_ = 0, taken_ = 0, mostAhead_ = 0;
};

struct SilentView : Import::ImportEditorView {
    void ShowColumns(const Import::ColumnMap&, const Import::ColumnMap&, bool) override {}
    void BeginImport(int) override { ++told; }
    void ImportRecord(const Import::ColumnMap&) override { ++told; }
    void EndImport() override { ++told; }
    void RefuseRecord(const std::string&) override { ++told; }
    int told = 0;
};

// Every record, or "refused: <reason>", in the order the batches gave them, up to the last batch.
struct Received {
    std::vector<std::string> items;
    std::vector<int> totals;
    std::size_t largestBatch = 0;
    std::exception_ptr error;
};

Received ReceiveAll(BatchInbox& inbox, Import::BackgroundImport& run)
{
    Received received;
    ImportBatch batch;
    while (inbox.Take(batch)) {
        if (batch.total >= 0)
            received.totals.push_back(batch.total);
        received.largestBatch = std::max(received.largestBatch, batch.items.size());
        std::vector<std::string_view> values;
        for (const auto& item : batch.items)
            received.items.push_back(item.refusal.empty()
                                         ? std::string(batch.Record(item, values).Find("Email"))
                                         : "refused: " + item.refusal);
        run.Handled();
        if (batch.last) {
            received.error = batch.error;
            break;
        }
    }
    return received;
}

TEST(BackgroundImport, EveryRecordArrivesOnceInOrderWithBrokenRowsInTheirPlace)
{
    std::string file = "Email,Name\n";
    std::vector<std::string> expected;
    for (int i = 0; i < 2500; ++i) {
        if (i == 1200) {
            file += "\"open@x.org,Stray\n";
            expected.push_back("refused: A quote is not closed (line 1202)");
        }
        const std::string email = "user" + std::to_string(i) + "@x.org";
        file += email + ",Ann\n";
        expected.push_back(email);
    }
    Import::ExcelCsvFileSource source(WriteImportFile(file));
    Import::ImportEditor editor(source);
    SilentView guiView;
    editor.AttachView(guiView);
    editor.SetMapping("Email", "Email");
    BatchInbox inbox;
    Import::BackgroundImport run(
        editor, [&inbox](ImportBatch batch) { inbox.Deliver(std::move(batch)); }, 100, 2);
    run.Start();
    const Received received = ReceiveAll(inbox, run);

    EXPECT_EQ(received.items, expected);
    EXPECT_EQ(received.totals, std::vector<int>{2501});
    EXPECT_LE(received.largestBatch, 100u);
    EXPECT_LE(inbox.MostAhead(), 2u);
    EXPECT_FALSE(received.error);
    EXPECT_EQ(guiView.told, 0);
}

TEST(BackgroundImport, AnErrorPartWayArrivesAfterTheRecordsBeforeIt)
{
    std::string file;
    for (int i = 0; i < 600; ++i)
        file += "user" + std::to_string(i) + "@x.org" + (i == 500 ? ",C:\\x" : ",Ann") + "\n";
    Import::CsvFileSource source(WriteImportFile(file));
    Import::ImportEditor editor(source);
    editor.SetFirstRowIsHeader(false);
    editor.SetMapping("Column #1", "Email");
    BatchInbox inbox;
    Import::BackgroundImport run(
        editor, [&inbox](ImportBatch batch) { inbox.Deliver(std::move(batch)); }, 64, 1);
    run.Start();
    const Received received = ReceiveAll(inbox, run);

    ASSERT_EQ(received.items.size(), 500u);
    EXPECT_EQ(received.items.back(), "user499@x.org");
    ASSERT_TRUE(received.error);
    try {
        std::rethrow_exception(received.error);
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(),
                     "It is not the right file format: unknown escape sequence (line 501)");
    }
}

TEST(BackgroundImport, CancelStopsTheWorkerAndNothingArrivesAfterIt)
{
    AddressFileImport import(20000);
    Import::ImportEditor& editor = import.editor;
    BatchInbox inbox;
    std::size_t deliveredAtCancel = 0;
    {
        Import::BackgroundImport run(
            editor, [&inbox](ImportBatch batch) { inbox.Deliver(std::move(batch)); }, 100, 1);
        run.Start();
        ImportBatch first;
        ASSERT_TRUE(inbox.Take(first));
        EXPECT_EQ(first.items.size(), 100u);
        run.Handled();
        run.Cancel();
        deliveredAtCancel = inbox.Delivered();
        EXPECT_LE(deliveredAtCancel, 2u);
    } // waits for the worker
    EXPECT_EQ(inbox.Delivered(), deliveredAtCancel);

    // The presenter is free again: a new run reads the file from its start.
    BatchInbox again;
    Import::BackgroundImport rerun(
        editor, [&again](ImportBatch batch) { again.Deliver(std::move(batch)); }, 5000, 2);
    rerun.Start();
    EXPECT_EQ(ReceiveAll(again, rerun).items.size(), 20000u);
}

} // namespace

namespace {

// A source that notes the threads its records were read on.
class ThreadNotingSource : public Import::Source {
public:
    explicit ThreadNotingSource(Import::Source& inner) : inner_(inner) {}
    int GetRecordCount() override { return inner_.GetRecordCount(); }
    void Rewind() override { inner_.Rewind(); }
    bool ReadNext() override
    {
        {
            std::lock_guard lock(mutex_);
            threads_.insert(std::this_thread::get_id());
        }
        return inner_.ReadNext();
    }
    Import::Fields GetFields() override { return inner_.GetFields(); }
    std::set<std::thread::id> Threads()
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    Import::Source& inner_;
    std::mutex mutex_;
    std::set<std::thread::id> threads_;
};

} // namespace

// The reading worker and the taking worker are two threads, neither the caller's: the file is
// read on one, every batch is taken on the other in file order, and the end is told once there.
TEST(BatchTaker, ReadingAndTakingRunOnTwoWorkersAndEveryRecordIsTakenOnceInOrder)
{
    Import::ExcelCsvFileSource csv(WriteImportFile(AddressLines(5000)));
    ThreadNotingSource source(csv);
    Import::ImportEditor editor(source);
    editor.SetFirstRowIsHeader(false);
    editor.SetMapping("Column #1", "Email");

    std::vector<std::string> taken;
    std::set<std::thread::id> takers;
    std::vector<std::pair<std::thread::id, bool>> finishes;
    std::promise<void> finished;
    std::optional<Import::BackgroundImport> run;
    Import::BatchTaker taker(
        [&](ImportBatch& batch) {
            takers.insert(std::this_thread::get_id());
            std::vector<std::string_view> values;
            for (const auto& item : batch.items)
                taken.emplace_back(batch.Record(item, values).Find("Email"));
            run->Handled();
        },
        [&](bool stopped) {
            finishes.emplace_back(std::this_thread::get_id(), stopped);
            finished.set_value();
        });
    run.emplace(editor, [&taker](ImportBatch batch) { taker.Deliver(std::move(batch)); }, 300, 2);
    taker.Start();
    run->Start();
    ASSERT_EQ(finished.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    taker.Join();
    run.reset();

    ASSERT_EQ(taken.size(), 5000u);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(taken[static_cast<std::size_t>(i)], "user" + std::to_string(i) + "@x.org");
    const std::set<std::thread::id> readers = source.Threads();
    ASSERT_EQ(readers.size(), 1u);
    ASSERT_EQ(takers.size(), 1u);
    EXPECT_NE(*readers.begin(), std::this_thread::get_id());
    EXPECT_NE(*takers.begin(), std::this_thread::get_id());
    EXPECT_NE(*readers.begin(), *takers.begin());
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_EQ(finishes[0].first, *takers.begin());
    EXPECT_FALSE(finishes[0].second);
}

// Stopped while a batch is being taken, the taker takes no further batch and tells the end as
// stopped, even though the reader would have more.
TEST(BatchTaker, StopEndsTakingAfterTheBatchUnderWayAndTellsTheEndAsStopped)
{
    AddressFileImport import(20000);
    Import::ImportEditor& editor = import.editor;

    int batches = 0;
    std::optional<bool> stoppedAtEnd;
    std::optional<Import::BackgroundImport> run;
    std::optional<Import::BatchTaker> taker;
    taker.emplace(
        [&](ImportBatch&) {
            if (++batches == 2) {
                taker->Stop();
                run->Cancel();
            }
            run->Handled();
        },
        [&](bool stopped) { stoppedAtEnd = stopped; });
    run.emplace(editor, [&taker](ImportBatch batch) { taker->Deliver(std::move(batch)); }, 100, 3);
    taker->Start();
    run->Start();
    taker->Join();
    run.reset();
    EXPECT_EQ(batches, 2);
    ASSERT_TRUE(stoppedAtEnd);
    EXPECT_TRUE(*stoppedAtEnd);
}
