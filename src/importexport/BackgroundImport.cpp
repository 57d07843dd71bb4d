#include "importexport/BackgroundImport.h"

#include <utility>

namespace Import {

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
    void ImportRecord(const ColumnMap& record) override { Add({record, {}}); }
    void TakeRecord(ColumnMap&& record) override { Add({std::move(record), {}}); }
    void RefuseRecord(const std::string& reason) override { Add({{}, reason}); }
    void EndImport() override {}

    // The rest, as the last batch.
    void Finish(std::exception_ptr error)
    {
        batch_.last = true;
        batch_.error = std::move(error);
        owner_.Send(std::move(batch_));
    }

private:
    void Add(ImportBatchItem item)
    {
        if (owner_.cancelled_)
            throw ImportCancelled{};
        batch_.items.push_back(std::move(item));
        if (batch_.items.size() < owner_.batchSize_)
            return;
        if (!owner_.WaitForRoom())
            throw ImportCancelled{};
        owner_.Send(std::exchange(batch_, ImportBatch{}));
        batch_.items = owner_.TakeSpentItems();
        batch_.items.reserve(owner_.batchSize_);
    }

    BackgroundImport& owner_;
    ImportBatch batch_;
};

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
        return;
    } catch (...) {
        error = std::current_exception();
    }
    if (!cancelled_ && WaitForRoom())
        collector.Finish(std::move(error));
}

void BackgroundImport::Handled(std::vector<ImportBatchItem> spentItems)
{
    {
        std::lock_guard lock(mutex_);
        if (unhandled_ > 0)
            --unhandled_;
        if (!spentItems.empty())
            spent_.push_back(std::move(spentItems));
    }
    room_.notify_one();
}

// The records are freed outside the lock; one vector's room is kept, the others go.
std::vector<ImportBatchItem> BackgroundImport::TakeSpentItems()
{
    std::vector<std::vector<ImportBatchItem>> spent;
    {
        std::lock_guard lock(mutex_);
        spent.swap(spent_);
    }
    std::vector<ImportBatchItem> kept;
    for (std::vector<ImportBatchItem>& items : spent) {
        items.clear();
        if (kept.capacity() < items.capacity())
            kept.swap(items);
    }
    return kept;
}

void BackgroundImport::Cancel()
{
    {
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
    std::lock_guard lock(mutex_);
    if (cancelled_)
        return;
    ++unhandled_;
    deliver_(std::move(batch));
}

} // namespace Import
