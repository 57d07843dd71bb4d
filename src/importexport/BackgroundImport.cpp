/*
 * Runs an ImportEditor on a worker thread and passes its records and refusals on in batches. Run
 * gives the editor a Collector as its view; the Collector fills a batch, waits for room and sends
 * it, and Finish sends the remainder marked as the last. The count of unhandled batches, raised by
 * Send and lowered by Handled, holds the worker back. Cancel wakes a waiting worker, which leaves
 * the editor's run by an exception.
 */
#include "importexport/BackgroundImport.h"

#include <memory>
#include <utility>

namespace Import {

void ImportBatch::AddRecord(const RecordFields& fields, std::span<const std::string_view> values)
{
    // Compares the shared pointers, not the names: records passing the same list object in a row
    // share one entry.
    if (fieldLists_.empty() || fieldLists_.back() != fields)
        fieldLists_.push_back(fields);
    // After the records ("a@b", "Ann") and ("c@d", "") the text is "a@bAnnc@d" and the ends are 3,
    // 6, 9, 9. The second item has firstValue 2, so Record starts at the end before it, 6, and
    // reads "c@d" and then an empty value.
    items.push_back({{}, fieldLists_.size() - 1, valueEnds_.size()});
    for (std::string_view value : values) {
        text_ += value;
        valueEnds_.push_back(text_.size());
    }
}

void ImportBatch::AddRefusal(std::string reason)
{
    items.push_back({std::move(reason), 0, 0});
}

RecordView ImportBatch::Record(const ImportBatchItem& item,
                               std::vector<std::string_view>& values) const
{
    const std::vector<std::string>& fields = *fieldLists_[item.fieldList];
    values.clear();
    std::size_t start = item.firstValue == 0 ? 0 : valueEnds_[item.firstValue - 1];
    for (std::size_t index = 0; index < fields.size(); ++index) {
        const std::size_t end = valueEnds_[item.firstValue + index];
        // The views point into text_, so they hold only while this batch is neither changed nor
        // moved.
        values.emplace_back(text_.data() + start, end - start);
        start = end;
    }
    return {&fields, values};
}

namespace {

// Thrown through the presenter's run to leave it at the next record once cancelled.
struct ImportCancelled {};

} // namespace

// The view the worker's run reports to: fills batches and sends each one when full.
class BackgroundImport::Collector : public ImportEditorView {
public:
    explicit Collector(BackgroundImport& owner) : owner_(owner) {}

    void ShowColumns(const ColumnMap&, const ColumnMap&, bool) override {}
    void BeginImport(int recordCount) override { batch_.total = recordCount; }
    void ImportRecord(const ColumnMap& record) override
    {
        const ColumnMapRecord values(record);
        const RecordView view = values.View();
        ImportRecordValues(std::make_shared<const std::vector<std::string>>(*view.fields),
                           view.values);
    }
    void ImportRecordValues(const RecordFields& fields,
                            std::span<const std::string_view> values) override
    {
        CheckCancelled();
        batch_.AddRecord(fields, values);
        SendWhenFull();
    }
    void RefuseRecord(const std::string& reason) override
    {
        CheckCancelled();
        batch_.AddRefusal(reason);
        SendWhenFull();
    }
    void EndImport() override {}

    // The rest, as the last batch.
    void Finish(std::exception_ptr error)
    {
        // Sent even without items, since this batch alone tells the receiver that the run is over.
        batch_.last = true;
        batch_.error = std::move(error);
        owner_.Send(std::move(batch_));
    }

private:
    void CheckCancelled() const
    {
        if (owner_.cancelled_)
            throw ImportCancelled{};
    }
    void SendWhenFull()
    {
        if (batch_.items.size() < owner_.batchSize_)
            return;
        if (!owner_.WaitForRoom())
            throw ImportCancelled{};
        // The fresh batch has total -1, so the record count travels with the first batch only.
        owner_.Send(std::exchange(batch_, ImportBatch{}));
    }

    BackgroundImport& owner_;
    ImportBatch batch_;
};

// Zeros become 1: with no batches allowed ahead, WaitForRoom could end only by Cancel.
BackgroundImport::BackgroundImport(ImportEditor& editor, Deliver deliver, std::size_t batchSize,
                                   std::size_t batchesAhead)
    : editor_(editor), deliver_(std::move(deliver)), batchSize_(batchSize ? batchSize : 1),
      batchesAhead_(batchesAhead ? batchesAhead : 1)
{
}

BackgroundImport::~BackgroundImport()
{
    Cancel();
    if (worker_.joinable())
        worker_.join();
}

void BackgroundImport::Start()
{
    worker_ = std::thread([this] { Run(); });
}

void BackgroundImport::Run()
{
    Collector collector(*this);
    std::exception_ptr error;
    try {
        editor_.ImportTo(collector);
    } catch (const ImportCancelled&) {
        // A cancelled run sends no last batch.
        return;
    } catch (...) {
        error = std::current_exception();
    }
    if (!cancelled_ && WaitForRoom())
        collector.Finish(std::move(error));
}

void BackgroundImport::Handled()
{
    {
        std::lock_guard lock(mutex_);
        // The count is unsigned and would wrap below 0, blocking the worker.
        if (unhandled_ > 0)
            --unhandled_;
    }
    room_.notify_one();
}

void BackgroundImport::Cancel()
{
    {
        // Set under the mutex, so the worker cannot miss the wake-up between testing the condition
        // and falling asleep.
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    room_.notify_one();
}

bool BackgroundImport::WaitForRoom()
{
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return cancelled_ || unhandled_ < batchesAhead_; });
    return !cancelled_;
}

// Under the mutex, so that once Cancel has returned nothing more is delivered.
void BackgroundImport::Send(ImportBatch batch)
{
    // The mutex is held during deliver_, which therefore must not call Handled or Cancel.
    std::lock_guard lock(mutex_);
    if (cancelled_)
        return;
    ++unhandled_;
    deliver_(std::move(batch));
}

} // namespace Import
