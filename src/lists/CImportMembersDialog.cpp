/*
 * Lets the user assign a file's columns to subscriber fields and then imports its records through
 * the host. The import editor holds the assignment; the grid is a view of it, filled by
 * ShowColumns and copied back by ApplyGridToMapping. Initialize must run before Run, because it
 * creates the source and the editor. Accepting closes the dialog and imports with two workers, one
 * reading and one handing records to the host, while the GUI thread runs a local event loop.
 * Errors are kept and thrown again from Run, and refused records are counted and listed at the
 * end.
 */
#include "lists/CImportMembersDialog.h"

#include "controls/DialogHelp.h"
#include "controls/Separator.h"
#include "controls/WorkerQuestions.h"
#include "importexport/BatchTaker.h"
#include "importexport/BackgroundImport.h"
#include "importexport/SourceDetection.h"
#include "importexport/SourceRegistry.h"
#include "importexport/SqliteMappingRepository.h"
#include "lists/CancellableProgressWindow.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/ZqkException.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <functional>
#include <optional>

// The dialog's template id, which names its help topic.
constexpr int kImportMembersDialogId = 419;

namespace {

constexpr int kGridId = 1367;
constexpr const char* kAutoDetect = "Auto-detect";

// The batch's addresses into `emails`, whose strings' room is used again.
void CollectBatchEmails(const Import::ImportBatch& batch, std::vector<std::string>& emails,
                        std::vector<std::string_view>& values)
{
    // Counts the slots used so far, so strings left from the previous batch are overwritten in
    // place. With five old strings and three addresses now, three are assigned and the final
    // resize drops two.
    std::size_t count = 0;
    for (const Import::ImportBatchItem& item : batch.items) {
        if (!item.refusal.empty())
            continue;
        const std::string_view email = batch.Record(item, values).Find("Email");
        if (email.empty())
            continue; // refused, never looked up
        if (count == emails.size())
            emails.emplace_back();
        emails[count++].assign(email);
    }
    emails.resize(count);
}

} // namespace

// Only builds the widgets. There is no editor yet, so the handlers that use editor_ must not run
// before Initialize has succeeded.
CImportMembersDialog::CImportMembersDialog(std::string path, ImportMembersHost& host,
                                           std::filesystem::path mappingDatabase,
                                           QWidget* parent)
    : CDialogExt(parent), path_(std::move(path)), host_(host),
      mappingDatabase_(std::move(mappingDatabase))
{
    setObjectName("importMembersDialog");
    SetDialogHelp(this, kImportMembersDialogId);
    setWindowTitle("Import");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new CStaticSeparator("File options", this));
    auto* form = new QFormLayout;
    format_ = new QComboBox(this);
    format_->setObjectName("format");
    SetControlId(1249, format_);
    form->addRow("&Format:", format_);
    layout->addLayout(form);
    header_ = new QCheckBox("The first line contains column &names", this);
    header_->setObjectName("firstRowIsHeader");
    SetControlId(1011, header_);
    layout->addWidget(header_);
    layout->addWidget(new CStaticSeparator("Columns && fields", this));
    grid_ = new QTableWidget(0, 3, this);
    grid_->setObjectName("mappingGrid");
    grid_->setHorizontalHeaderLabels({"Column", "Sample Value", "Target Field"});
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The cells must keep the column names they were given, since ApplyGridToMapping reads the
    // names back from the grid.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetControlId(kGridId, grid_);
    layout->addWidget(grid_, 1);

    auto* buttons = new QHBoxLayout;
    auto* manage = new QPushButton("&Manage Subscriber Fields\u2026", this);
    manage->setObjectName("manageFields");
    connect(manage, &QPushButton::clicked, this, [this] { OnManageFields(); });
    buttons->addWidget(manage);
    buttons->addStretch();
    auto* import = new QPushButton("&Import", this);
    import->setObjectName("ok");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancel");
    SetOkButton(import);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(import);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    resize(560, 440);
}

// The editor knows this dialog as a view and has to let go of it before the dialog's parts are
// destroyed. editor_ is still null if Initialize failed early or was not called.
CImportMembersDialog::~CImportMembersDialog()
{
    if (editor_)
        editor_->DetachView(*this);
}

// A remembered assignment is loaded before one is proposed, and the view is attached only when the
// mapping is ready. The two signals are connected last, so filling the format box doesn't reach
// OnFormatChanged while there is no editor.
void CImportMembersDialog::Initialize()
{
    format_->addItem(kAutoDetect);
    for (const std::string& name : Import::SourceRegistry().GetNames())
        format_->addItem(QString::fromStdString(name));
    try {
        source_ = CreateSelectedSource();
        editor_ = std::make_unique<Import::ImportEditor>(*source_);
        editor_->SetFirstRowIsHeader(Import::FirstRecordIsHeader(Import::CheckFile(path_)));
        Import::SqliteMappingRepository repository(mappingDatabase_);
        editor_->LoadMapping(path_, repository);
        editor_->ProposeMapping(host_.GetTargetFields());
        editor_->AttachView(*this);
        editor_->Refresh();
    } catch (const std::exception& error) {
        // Standard exceptions from opening the file or the mapping database leave as one exception
        // type that carries their text.
        ThrowZqkException(error.what(), 0);
    }
    connect(format_, &QComboBox::currentIndexChanged, this, [this] { OnFormatChanged(); });
    connect(header_, &QCheckBox::clicked, this, [this](bool checked) { OnHeaderClicked(checked); });
}

std::unique_ptr<Import::Source> CImportMembersDialog::CreateSelectedSource()
{
    // Index 0 is the auto-detect entry and -1 means no selection; both detect the source from the
    // file. Any other entry's text is a registry name and is passed back to the registry
    // unchanged.
    if (format_->currentIndex() <= 0)
        return Import::DetectSource(Import::CheckFile(path_));
    return Import::SourceRegistry().Create(format_->currentText().toStdString(), path_);
}

QComboBox* CImportMembersDialog::TargetCombo(int row) const
{
    // The cast relies on AddGridRow having put a combo box into column 2 of the row; row must be
    // an existing one.
    return static_cast<QComboBox*>(grid_->cellWidget(row, 2));
}

void CImportMembersDialog::ShowColumns(const Import::ColumnMap& columns,
                                       const Import::ColumnMap& mapping, bool firstRowIsHeader)
{
    // Rows are rebuilt from scratch, so choices not yet copied into the mapping are lost here.
    // Callers run ApplyGridToMapping before they refresh.
    grid_->setRowCount(0);
    for (const auto& [column, sample] : columns)
        AddGridRow(column, sample);
    for (const auto& [column, target] : mapping) {
        for (int row = 0; row < grid_->rowCount(); ++row) {
            if (grid_->item(row, 0)->text().toStdString() != column)
                continue;
            QComboBox* combo = TargetCombo(row);
            const int index = combo->findText(QString::fromStdString(target));
            QSignalBlocker blocker(combo);
            // The first entry means no target and the last one is the add command, so neither may
            // be selected as a field, and findText gives -1 for an unknown name. With two fields
            // there are entries 0 to 3, and just 1 and 2 are accepted.
            combo->setCurrentIndex(index > 0 && index < combo->count() - 1 ? index : 0);
            break;
        }
    }
    QSignalBlocker blocker(header_);
    header_->setChecked(firstRowIsHeader);
}

void CImportMembersDialog::AddGridRow(const std::string& column, const std::string& sample)
{
    const int row = grid_->rowCount();
    grid_->insertRow(row);
    grid_->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(column)));
    grid_->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(sample)));
    auto* combo = new QComboBox(grid_);
    combo->setObjectName("target" + QString::number(row));
    combo->addItem(noTargetText);
    // The host is asked again for each row, so a grid rebuilt after the field management offers
    // the fields as they are then.
    for (const std::string& field : host_.GetTargetFields())
        combo->addItem(QString::fromStdString(field));
    combo->addItem(addFieldText);
    combo->setProperty("chosen", 0);
    // The activated signal comes only from a choice by the user, so setting the index in
    // ShowColumns doesn't end up in OnTargetChosen.
    connect(combo, &QComboBox::activated, this,
            [this, combo](int index) { OnTargetChosen(combo, index); });
    grid_->setCellWidget(row, 2, combo);
}

// "Add Field..." opens the field management and leaves the cell as it was.
void CImportMembersDialog::OnTargetChosen(QComboBox* combo, int index)
{
    if (index != combo->count() - 1) {
        combo->setProperty("chosen", index);
        return;
    }
    {
        QSignalBlocker blocker(combo);
        combo->setCurrentIndex(combo->property("chosen").toInt());
    }
    OnManageFields();
}

void CImportMembersDialog::ApplyGridToMapping()
{
    for (int row = 0; row < grid_->rowCount(); ++row) {
        const std::string column = grid_->item(row, 0)->text().toStdString();
        const std::string target = TargetCombo(row)->currentText().toStdString();
        // A row without a target removes its column's entry; otherwise an assignment the user has
        // cleared would come back with the next refresh.
        if (target != noTargetText)
            editor_->SetMapping(column, target);
        else
            editor_->RemoveMapping(column);
    }
}

void CImportMembersDialog::OnFormatChanged()
{
    ApplyGridToMapping();
    std::unique_ptr<Import::Source> source = CreateSelectedSource();
    // The editor is switched to the new source while the old one still exists. Moving into source_
    // first would destroy the source the editor still refers to.
    editor_->SetSource(*source);
    source_ = std::move(source);
    // The header setting is detected anew here and replaces what the user had ticked.
    editor_->SetFirstRowIsHeader(Import::FirstRecordIsHeader(Import::CheckFile(path_)));
    editor_->Refresh();
}

void CImportMembersDialog::OnHeaderClicked(bool checked)
{
    ApplyGridToMapping();
    editor_->SetFirstRowIsHeader(checked);
    editor_->Refresh();
}

void CImportMembersDialog::OnManageFields()
{
    ApplyGridToMapping();
    host_.ManageFields(this);
    // Rebuilds the rows with the host's present fields. A column whose field no longer exists
    // isn't found in its box and shows no target.
    editor_->Refresh();
}

void CImportMembersDialog::Validate(int& id, std::string& message)
{
    // Each required field must be chosen in at least one row. The first one missing is reported at
    // the grid, and the rest are not looked at until it has been assigned.
    for (const std::string& required : host_.GetRequiredFields()) {
        bool assigned = false;
        for (int row = 0; row < grid_->rowCount() && !assigned; ++row)
            assigned = TargetCombo(row)->currentText().toStdString() == required;
        if (!assigned) {
            id = kGridId;
            message = "You need to select the following target field: \"" + required + "\".";
            return;
        }
    }
}

void CImportMembersDialog::accept()
{
    ApplyGridToMapping();
    // Closes the dialog before the import starts, so the progress window and the messages belong
    // to the parent widget. exec in Run returns only after this method has finished.
    QDialog::accept();
    try {
        ImportAndStoreMapping();
    } catch (...) {
        // An exception must not pass through Qt's event handling, so it is kept here and thrown
        // again by Run.
        importError_ = std::current_exception();
    }
}

// A cancelled run leaves the host as it was and remembers no assignment; a failed one keeps the
// records before the failure, as an import of them alone would have.
void CImportMembersDialog::ImportAndStoreMapping()
{
    refused_.clear();
    refusedCount_ = 0;
    WorkerQuestions questions;
    // The questions object is local to this method, so the host's run must be ended on each way
    // out, by exception too, before it goes out of scope.
    host_.BeginImportRun(questions);
    bool completed = false;
    try {
        completed = RunImportInBackground(questions);
    } catch (...) {
        host_.EndImportRun();
        throw;
    }
    host_.EndImportRun();
    // Reached without an exception when the run was cancelled. A failed run has already left by
    // the throw above, so in both cases the assignment isn't saved.
    if (!completed)
        return;
    imported_ = true;
    Import::SqliteMappingRepository repository(mappingDatabase_);
    editor_->SaveMapping(path_, repository);
    ShowRefusedRows();
}

namespace {

// What the GUI thread hears of a run, written by the taking worker. Progress goes as one queued
// call at a time, however many batches are taken meanwhile.
struct ImportRunState {
    // Stays -1 until a batch reports a total.
    std::atomic<int> total{-1};
    std::atomic<int> done{0};
    // Set by the worker when it queues a progress call and cleared by that call on the GUI thread.
    std::atomic<bool> progressQueued{false};
    // Written by the taking worker before it queues the end; read after it has ended.
    std::exception_ptr error;
    // True only if the run wasn't stopped and the host finished it without throwing.
    bool kept = false;
};

} // namespace

// The reading worker reads, checks and translates the records; the taking worker hands them to
// the host; the GUI thread only moves the progress bar and answers the host's questions, so it
// stays free at any size of file. The run ends on the GUI thread when the taking worker says so
// (after Cancel too, once the host has taken the run back), so no step waits for a worker that
// waits for a question.
bool CImportMembersDialog::RunImportInBackground(WorkerQuestions& questions)
{
    ImportRunState state;
    QEventLoop loop;
    std::optional<Import::BackgroundImport> run;
    std::optional<Import::BatchTaker> taker;
    // Runs from the progress window and again from JoinWorkers, after a normal end too, so each
    // step has to bear being repeated. The questions are closed as well, since the taking worker
    // may be waiting for an answer.
    auto stopWorkers = [&] {
        if (taker)
            taker->Stop();
        if (run)
            run->Cancel();
        questions.Close();
    };
    CancellableProgressWindow progress("Import", "Importing subscribers...", stopWorkers,
                                       parentWidget());
    progress.setObjectName("importProgress");
    QObject receiver; // the taking worker's calls; made last, so they go first
    auto showProgress = [&state, &progress] {
        // Cleared before the counters are read, so a batch counted after the read queues a new
        // call and its progress isn't lost. If the count goes from 100 to 300 while a call is
        // waiting, that one call shows 300.
        state.progressQueued = false;
        progress.SetTotal(state.total);
        progress.SetDone(state.done);
    };
    taker.emplace(
        [&](Import::ImportBatch& batch) {
            // A negative total carries no figure, so the last known one stays.
            if (batch.total >= 0)
                state.total = batch.total;
            state.done += static_cast<int>(batch.items.size());
            HandleImportBatch(batch, *taker, *run);
            // Looked at after HandleImportBatch, because a failure there marks the batch as the
            // last and puts the exception into it.
            if (batch.last)
                state.error = batch.error;
            if (!state.progressQueued.exchange(true))
                QMetaObject::invokeMethod(&receiver, showProgress, Qt::QueuedConnection);
        },
        [&](bool stopped) {
            // Runs on the taking worker, where an exception would have nobody to catch it, so it
            // is stored for the GUI thread. A stopped run is finished with false.
            try {
                host_.FinishImportRun(!stopped);
                state.kept = !stopped;
            } catch (...) {
                state.error = std::current_exception();
            }
            // Queued rather than called directly: quitting a loop that isn't running yet has no
            // effect, whereas a queued call waits until exec processes it.
            QMetaObject::invokeMethod(&receiver, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        });
    // The two workers refer to each other, the taker's callback to *run and this one to taker.
    // Both must therefore be constructed before either is started.
    run.emplace(*editor_,
                [&taker](Import::ImportBatch batch) { taker->Deliver(std::move(batch)); });
    // However this ends, no worker outlives what it uses here.
    struct JoinWorkers {
        std::function<void()> stop;
        std::optional<Import::BatchTaker>& taker;
        std::optional<Import::BackgroundImport>& run;
        ~JoinWorkers()
        {
            // Stopping comes first, or Join could wait for a worker that has no reason to end. The
            // reader is destroyed last because the taker's callback uses it until it has been
            // joined.
            stop();
            taker->Join();
            run.reset();
        }
    };
    {
        JoinWorkers joinWorkers{stopWorkers, taker, run};
        progress.show();
        taker->Start();
        run->Start();
        loop.exec();
        progress.hide();
    }
    // The inner block has joined the workers by now, so these plain members can be read without a
    // lock.
    if (state.error)
        std::rethrow_exception(state.error);
    return state.kept;
}

// A failure of the host ends the run as a failure of the file would: the records before it stay.
void CImportMembersDialog::HandleImportBatch(Import::ImportBatch& batch,
                                             const Import::BatchTaker& taker,
                                             Import::BackgroundImport& run)
{
    try {
        CollectBatchEmails(batch, batchEmails_, recordValues_);
        // The host gets the batch's addresses together before the first record, so it can look
        // them up in one go.
        host_.BeginImportBatch(batchEmails_);
        for (const Import::ImportBatchItem& item : batch.items) {
            // Asked before each record, so Cancel takes effect in the middle of a batch;
            // EndImportBatch still follows.
            if (taker.IsStopped())
                break;
            // The reading worker has already refused this record, so it is counted without asking
            // the host.
            if (!item.refusal.empty())
                RefuseRecord(item.refusal);
            else
                ImportOne(batch.Record(item, recordValues_));
        }
        host_.EndImportBatch();
    } catch (...) {
        // Passes the failure on through the batch, which the taker's callback checks next, and
        // stops further reading. The host must bear EndImportBatch after a failed
        // BeginImportBatch, and a second time if EndImportBatch itself threw.
        batch.last = true;
        batch.error = std::current_exception();
        run.Cancel();
        try {
            host_.EndImportBatch();
        } catch (...) {
            // The first failure is the one the run reports.
        }
    }
    // Reported for each batch, failed or not, so the reader's account of delivered batches stays
    // complete.
    run.Handled();
}

void CImportMembersDialog::ImportOne(const Import::RecordView& record)
{
    // The host answers with an empty text when it took the record and with the reason when it
    // didn't.
    const std::string refusal = host_.ImportMember(record);
    if (!refusal.empty())
        RefuseRecord(refusal);
}

void CImportMembersDialog::RefuseRecord(const std::string& reason)
{
    // Counts each refusal but keeps only the first kListedRefusals reasons, so a large file full
    // of bad rows doesn't fill memory or the message.
    ++refusedCount_;
    if (refused_.size() < kListedRefusals)
        refused_.push_back(reason);
}

void CImportMembersDialog::ShowRefusedRows()
{
    if (refusedCount_ == 0)
        return;
    std::string list;
    for (const std::string& reason : refused_)
        list += reason + "\n";
    // The difference is what was counted but not kept: with 250 refusals and 100 reasons kept, the
    // list ends with "... and 150 more."
    if (refusedCount_ > refused_.size())
        list += "... and " + std::to_string(refusedCount_ - refused_.size()) + " more.\n";
    const std::string heading = refusedCount_ == 1
                                    ? std::string("1 row was not imported.")
                                    : std::to_string(refusedCount_) + " rows were not imported.";
    ShowMessageWithContent(parentWidget(), heading, list, MB_OK | MB_ICONWARNING);
}

// The dialog's own runs go through the worker (RunImportInBackground); a run the presenter makes
// with every view told hands its records over the same way, one by one.
void CImportMembersDialog::BeginImport(int)
{
}

void CImportMembersDialog::ImportRecord(const Import::ColumnMap& record)
{
    // The temporary record lives until the whole statement ends, so its view stays valid
    // throughout ImportOne.
    ImportOne(Import::ColumnMapRecord(record).View());
}

void CImportMembersDialog::ImportRecordValues(const Import::RecordFields& fields,
                                              std::span<const std::string_view> values)
{
    // Passes on a view of the caller's fields and values without copying them; it is used only
    // during this call.
    ImportOne({fields.get(), values});
}

void CImportMembersDialog::EndImport()
{
}

bool CImportMembersDialog::Run()
{
    exec();
    // Comes before the result, so a failure reaches the caller as an exception. False is returned
    // when the dialog or the import was cancelled.
    if (importError_)
        std::rethrow_exception(importError_);
    return imported_;
}

bool RunImportMembersDialog(const std::string& path, ImportMembersHost& host,
                            const std::filesystem::path& dataFolder, QWidget* owner)
{
    CImportMembersDialog dialog(path, host, dataFolder / "import.db3", owner);
    // Can throw if the file can't be opened; the dialog is then destroyed without having been
    // shown.
    dialog.Initialize();
    return dialog.Run();
}
