/*
 * Carries changes both ways between the job store and the rows of a table. Live report signals
 * become closures in a shared queue, and Tick() runs them on the GUI thread, where alone the model
 * is touched. In the other direction RunCommand() takes the selected job ids and hands them to a
 * worker thread, which changes the store; no command updates a row itself, since the result comes
 * back through the signals. Errors on a worker return by the same queue as a message box.
 * ToggleJob() and EditMessage() work on the GUI thread instead.
 */
#include "gui/status/COutgoingMailReportCtrl.h"

#include "gui/services/ApplicationServices.h"
#include "gui/status/OutgoingReportDelegates.h"

#include "datalayer/CMessageInMem.h"
#include "datalayer/CMessageTemplate.h"
#include "engine/RunFlags.h"
#include "jobdaemon/JobManager.h"
#include "jobdaemon/LiveReport.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/ZqkException.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

namespace {

constexpr int kActiveFlag = JobDaemon::Job::ActiveFlag;
constexpr int kErrorLine = 758;

struct ColumnSpec {
    int column;
    int width;
};
// Column index and width in pixels.
constexpr ColumnSpec kWidths[] = {{0, 300}, {1, 300}, {2, 200}, {3, 70}, {4, 70},
                                  {5, 70},  {6, 70},  {7, 100}, {8, 60}};

struct MenuItem {
    int command;
    const char* text;
    const char* objectName;
};
// An entry without text becomes a separator. The object names identify the actions independently
// of their captions.
constexpr MenuItem kMenu[] = {
    {OutgoingCommand::Start, "&Start", "actionStartJob"},
    {OutgoingCommand::Pause, "&Pause", "actionPauseJob"},
    {OutgoingCommand::Delete, "Dele&te", "actionDeleteJob"},
    {0, nullptr, nullptr},
    {OutgoingCommand::RetryUnsent, "&Retry unsent", "actionRetryUnsent"},
    {OutgoingCommand::RetryFailed, "Retry &failed", "actionRetryFailed"},
    {0, nullptr, nullptr},
    {OutgoingCommand::EditMessage, "&Edit message...", "actionEditMessage"},
};

// Rethrows the exception being handled to sort it by type, so it may be called only from inside a
// catch block; with no exception in flight, the bare throw ends the program.
std::string CurrentErrorText()
{
    try {
        throw;
    } catch (const CZqkException& error) {
        return FormatExceptionMessage("%s", &error);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return InternalErrorTextAt("OutgoingMailReportCtrl", kErrorLine);
    }
}

} // namespace

COutgoingMailReportCtrl::COutgoingMailReportCtrl(JobDaemon::JobManager& jobs,
                                                 DataLayer::CMailingLists& lists,
                                                 DataLayer::ITemplateStore* templates,
                                                 std::shared_ptr<IMessageEditorWindows> editors,
                                                 QWidget* parent)
    : CFilteredReportCtrl(nullptr, OutgoingJobsModel::SortRole, parent), jobs_(jobs),
      templates_(templates), editors_(std::move(editors)), listNames_(lists),
      model_(new OutgoingJobsModel(listNames_, this)),
      queue_(std::make_shared<DeferredCallQueue>()),
      tickTimer_(*queue_, kTickMs, [this] { Tick(); }, nullptr)
{
    setObjectName("outgoingMailReport");
    Proxy()->setSourceModel(model_);
    // Rows are never measured one by one: changed counts cost no relayout.
    setUniformRowHeights(true);
    for (const ColumnSpec& spec : kWidths)
        setColumnWidth(spec.column, spec.width);
    // The progress and status columns are drawn by delegates. The status button reports the index
    // clicked, and the job id is read from it at that moment, so sorting or filtering cannot make
    // it hit another job.
    setItemDelegateForColumn(OutgoingJobsModel::Progress, new ProgressCellDelegate(this));
    setItemDelegateForColumn(OutgoingJobsModel::Status,
                             new StatusCellDelegate(
                                 [this](const QModelIndex& index) {
                                     ToggleJob(index.data(OutgoingJobsModel::JobIdRole).toLongLong());
                                 },
                                 this));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& point) { OnContextMenu(point); });
    // A double click does not pass through the menu's enabling rules, so EditMessage() checks the
    // same conditions itself.
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this] { RunCommand(OutgoingCommand::EditMessage); });
    // Last, as the slots post closures that use the model created above.
    ConnectLiveReport();
}

COutgoingMailReportCtrl::~COutgoingMailReportCtrl()
{
    try {
        // Waits for the collecting thread, which calls the slots below, before the connections go.
        // A destructor must not let an exception out, hence the catch for everything.
        jobs_.GetLiveReport().WaitForInitializeThread();
    } catch (...) {
        // The collection's failure was the live report's to report; the report is going.
    }
    connections_.clear();
    // The workers use jobs_ through `this`, so they have to end before any member is destroyed.
    workers_.JoinAll();
}

void COutgoingMailReportCtrl::ConnectLiveReport()
{
    using Snapshot = OutgoingJobsModel::Snapshot;
    JobDaemon::LiveReport& live = jobs_.GetLiveReport();
    auto queue = queue_;
    // Holds the queue by shared pointer. A slot only copies `this` into the closure and does not
    // use it; the closure does, later, in Tick(). The arguments are copied as well, because the
    // references last only as long as the signal call.
    auto post = [queue](DeferredCallQueue::Call call) { queue->Post(std::move(call)); };
    connections_.emplace_back(live.SnapshotAdded.connect([this, post](const Snapshot& job) {
        // Added and collected jobs share one call, so a job that is announced by both signals does
        // not need to be told apart here.
        post([this, job] { model_->AddOrUpdateRecord(job); });
    }));
    connections_.emplace_back(live.SnapshotCollected.connect([this, post](const Snapshot& job) {
        post([this, job] { model_->AddOrUpdateRecord(job); });
    }));
    connections_.emplace_back(live.SnapshotChanged.connect([this, post](const Snapshot& job) {
        post([this, job] { model_->UpdateRecord(job); });
    }));
    connections_.emplace_back(live.SnapshotRemoved.connect([this, post](std::int64_t jobId) {
        post([this, jobId] { model_->RemoveRecord(jobId); });
    }));
    connections_.emplace_back(
        live.SnapshotsReset.connect([this, post](const JobDaemon::LiveReport::Snapshots& jobs) {
            // Removal and refill are one closure, so no tick can fall between them and show an
            // empty table.
            post([this, jobs] {
                model_->RemoveAllRecords();
                for (const Snapshot& job : jobs)
                    model_->AddOrUpdateRecord(job);
            });
        }));
    connections_.emplace_back(live.CollectStarted.connect([this, post] {
        post([this] {
            // Old rows go at once, since the empty text is there to be read while the table has
            // none. CollectFinished puts the usual text back.
            model_->RemoveAllRecords();
            SetEmptyText(kCollectingText);
        });
    }));
    connections_.emplace_back(live.CollectFinished.connect(
        [this, post] { post([this] { SetEmptyText(kReportEmptyText); }); }));
    // Answered on the collecting thread: a collection skips its remaining jobs while the engine
    // threads are being stopped.
    connections_.emplace_back(live.CanContinueCollecting.connect([] { return !IsStopRequested(); }));
}

bool COutgoingMailReportCtrl::Tick()
{
    const bool ran = RunQueuedBatch(*queue_);
    // The model's changes are flushed once per batch and not once per closure; an idle tick leaves
    // the view alone.
    if (ran)
        model_->FlushChanges();
    return ran;
}

std::vector<std::int64_t> COutgoingMailReportCtrl::GetSelectedJobIds() const
{
    std::vector<std::int64_t> ids;
    // The selection is turned into source rows first, because view rows are sorted and filtered
    // and would name other jobs in model_.
    for (int row : SelectedSourceRows())
        ids.push_back(model_->SnapshotAt(row).GetJobId());
    return ids;
}

void COutgoingMailReportCtrl::SelectJobs(const std::vector<std::int64_t>& jobIds)
{
    std::vector<int> rows;
    // Ids without a row, and rows the filter hides at present, are skipped. The positions
    // collected are those of the view, not of the model.
    for (std::int64_t id : jobIds)
        if (const int row = model_->FindRow(id); row >= 0)
            if (const QModelIndex index = ViewIndex(row); index.isValid())
                rows.push_back(index.row());
    SelectRows(rows);
}

std::unique_ptr<QMenu> COutgoingMailReportCtrl::CreateContextMenu()
{
    const std::vector<std::int64_t> ids = GetSelectedJobIds();
    bool anyPaused = false;
    bool anyActive = false;
    for (std::int64_t id : ids) {
        // FindRow() is not checked here: the ids were read from the same model just above, and
        // rows change only on this thread.
        const bool active = model_->SnapshotAt(model_->FindRow(id)).IsActive();
        // One active and one paused job enable both Pause and Start; with nothing selected both
        // stay disabled.
        anyActive = anyActive || active;
        anyPaused = anyPaused || !active;
    }
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName("outgoingMailMenu");
    for (const MenuItem& item : kMenu) {
        if (!item.text) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.text);
        action->setObjectName(item.objectName);
        const int command = item.command;
        // The action carries the command only. The selection is read when it fires, so it may
        // differ from the one the menu was enabled for.
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
        if (command == OutgoingCommand::Start)
            action->setEnabled(anyPaused);
        else if (command == OutgoingCommand::Pause)
            action->setEnabled(anyActive);
        else if (command == OutgoingCommand::EditMessage)
            action->setEnabled(ids.size() == 1 && editors_ && templates_);
    }
    return menu;
}

void COutgoingMailReportCtrl::OnContextMenu(const QPoint& point)
{
    // No menu on the empty area below the rows.
    if (!indexAt(point).isValid())
        return;
    std::unique_ptr<QMenu> menu = CreateContextMenu();
    menu->exec(viewport()->mapToGlobal(point));
}

void COutgoingMailReportCtrl::keyPressEvent(QKeyEvent* event)
{
    // Backspace serves as Delete too. Both are used up here and do not reach the base class.
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        RunCommand(OutgoingCommand::Delete);
        return;
    }
    CFilteredReportCtrl::keyPressEvent(event);
}

void COutgoingMailReportCtrl::RunCommand(int command)
{
    if (command == OutgoingCommand::EditMessage)
        EditMessage();
    else
        StartJobCommand(command);
}

void COutgoingMailReportCtrl::StartJobCommand(int command)
{
    // Read on the GUI thread and before the question, so the worker never touches the model and
    // deletes just the jobs the user was asked about.
    const std::vector<std::int64_t> ids = GetSelectedJobIds();
    if (command == OutgoingCommand::Delete) {
        const std::string content = std::string("Delete ") +
                                    (ids.size() == 1 ? "this mailing" : "these mailings") +
                                    " with all recipients?";
        if (ShowMessageWithContent(this, "Delete?", content,
                                   MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2) != IDYES)
            return;
    }
    auto queue = queue_;
    workers_.Start([this, command, ids, queue] {
        try {
            // The jobs run in order and the first failure ends the loop: with 4, 5 and 6 selected
            // and 5 failing, 4 is done, 6 is not tried, and one message appears.
            for (std::int64_t id : ids)
                RunJobCommand(command, id);
        } catch (...) {
            // The text is made here, while the exception is still being handled; only the finished
            // string travels to the GUI thread.
            queue->Post([this, text = CurrentErrorText()] { ShowError(text); });
        }
    });
}

// On a worker thread: touches the job store only.
void COutgoingMailReportCtrl::RunJobCommand(int command, std::int64_t jobId)
{
    switch (command) {
    case OutgoingCommand::Start:
    case OutgoingCommand::Pause:
        // A job that has left the store since it was selected is skipped without a message.
        if (std::unique_ptr<JobDaemon::Job> job = jobs_.FindJob(jobId)) {
            if (command == OutgoingCommand::Start)
                job->SetFlags(kActiveFlag);
            else
                job->ClearFlags(kActiveFlag);
            job->Save();
        }
        break;
    case OutgoingCommand::Delete:
        jobs_.DeleteJob(jobId);
        break;
    case OutgoingCommand::RetryUnsent:
        jobs_.ResendJob(jobId);
        break;
    case OutgoingCommand::RetryFailed:
        jobs_.RetryLine(jobId);
        break;
    }
}

void COutgoingMailReportCtrl::ToggleJob(std::int64_t jobId)
{
    std::unique_ptr<JobDaemon::Job> job = jobs_.FindJob(jobId);
    if (!job)
        return;
    const int row = model_->FindRow(jobId);
    // The row decides the direction, not the stored flags. If the row still says active while the
    // job was just paused elsewhere, the click clears the flag again and does not restart the job.
    // A job without a row counts as paused and is started.
    const bool active = row >= 0 && model_->SnapshotAt(row).IsActive();
    if (active)
        job->ClearFlags(kActiveFlag);
    else
        job->SetFlags(kActiveFlag);
    job->Save();
}

void COutgoingMailReportCtrl::EditMessage()
{
    const std::vector<std::int64_t> ids = GetSelectedJobIds();
    if (ids.size() != 1 || !editors_ || !templates_)
        return;
    std::unique_ptr<JobDaemon::Job> job = jobs_.FindJob(ids.front());
    if (!job)
        return;
    CMessageTemplate stored(job->GetTemplateUri(), false, *templates_);
    // The editor works on a copy in memory. Unless it returns true, nothing is saved.
    DataLayer::CMessageInMem message(stored);
    // Recipients sent from now on get the edited message.
    if (editors_->EditMessage(message, window()))
        message.Save();
}

void COutgoingMailReportCtrl::ShowError(const std::string& text)
{
    ShowMessageWithContent(this, "An error occurred.", text, MB_ICONERROR);
}
