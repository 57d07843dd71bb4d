// The import run on a worker over real files: every record arrives once, in file order, in
// batches no larger than asked, with unreadable rows in their place and the worker never more
// than the allowed batches ahead; an error part-way arrives after the records before it; Cancel
// stops the worker and nothing is delivered after it. The presenter's own views hear nothing.
#include "importexport/BackgroundImport.h"
#include "importexport/TextFileSources.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Import::ImportBatch;

std::string WriteImportFile(const std::string& bytes)
{
    const auto path = testsupport::MakeScratchFolder("background") / "file.csv";
    testsupport::WriteFileBytes(path, bytes);
    return path.string();
}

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
    // The next batch, or false when none came within a few seconds.
    bool Take(ImportBatch& batch)
    {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, std::chrono::seconds(20), [this] { return !batches_.empty(); }))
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
        for (const auto& item : batch.items)
            received.items.push_back(item.refusal.empty() ? item.record.at("Email")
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
    std::string file;
    for (int i = 0; i < 20000; ++i)
        file += "user" + std::to_string(i) + "@x.org\n";
    Import::ExcelCsvFileSource source(WriteImportFile(file));
    Import::ImportEditor editor(source);
    editor.SetFirstRowIsHeader(false);
    editor.SetMapping("Column #1", "Email");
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
