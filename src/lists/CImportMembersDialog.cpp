#include "lists/CImportMembersDialog.h"

#include "controls/DialogHelp.h"
#include "controls/Separator.h"
#include "importexport/BackgroundImport.h"
#include "importexport/SourceDetection.h"
#include "importexport/SourceRegistry.h"
#include "importexport/SqliteMappingRepository.h"
#include "lists/ImportProgressWindow.h"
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

#include <deque>
#include <functional>
#include <optional>

// The dialog's template id, which names its help topic.
constexpr int kImportMembersDialogId = 419;

namespace {

constexpr int kGridId = 1367;
constexpr const char* kAutoDetect = "Auto-detect";

std::vector<std::string> BatchEmails(const Import::ImportBatch& batch)
{
    std::vector<std::string> emails;
    emails.reserve(batch.items.size());
    for (const Import::ImportBatchItem& item : batch.items) {
        auto email = item.record.find("Email");
        if (item.refusal.empty() && email != item.record.end())
            emails.push_back(email->second);
    }
    return emails;
}

} // namespace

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

CImportMembersDialog::~CImportMembersDialog()
{
    if (editor_)
        editor_->DetachView(*this);
}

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
        ThrowZqkException(error.what(), 0);
    }
    connect(format_, &QComboBox::currentIndexChanged, this, [this] { OnFormatChanged(); });
    connect(header_, &QCheckBox::clicked, this, [this](bool checked) { OnHeaderClicked(checked); });
}

std::unique_ptr<Import::Source> CImportMembersDialog::CreateSelectedSource()
{
    if (format_->currentIndex() <= 0)
        return Import::DetectSource(Import::CheckFile(path_));
    return Import::SourceRegistry().Create(format_->currentText().toStdString(), path_);
}

QComboBox* CImportMembersDialog::TargetCombo(int row) const
{
    return static_cast<QComboBox*>(grid_->cellWidget(row, 2));
}

void CImportMembersDialog::ShowColumns(const Import::ColumnMap& columns,
                                       const Import::ColumnMap& mapping, bool firstRowIsHeader)
{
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
    for (const std::string& field : host_.GetTargetFields())
        combo->addItem(QString::fromStdString(field));
    combo->addItem(addFieldText);
    combo->setProperty("chosen", 0);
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
    editor_->SetSource(*source);
    source_ = std::move(source);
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
    editor_->Refresh();
}

void CImportMembersDialog::Validate(int& id, std::string& message)
{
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
    QDialog::accept();
    try {
        ImportAndStoreMapping();
    } catch (...) {
        importError_ = std::current_exception();
    }
}

// A cancelled run leaves the host as it was and remembers no assignment; a failed one keeps the
// records before the failure, as an import of them alone would have.
void CImportMembersDialog::ImportAndStoreMapping()
{
    refused_.clear();
    refusedCount_ = 0;
    host_.BeginImportRun();
    bool completed = false;
    try {
        completed = RunImportInBackground();
    } catch (...) {
        host_.EndImportRun();
        throw;
    }
    if (!completed) {
        host_.CancelImportRun();
        return;
    }
    host_.EndImportRun();
    imported_ = true;
    Import::SqliteMappingRepository repository(mappingDatabase_);
    editor_->SaveMapping(path_, repository);
    ShowRefusedRows();
}

// Where the batches of one run stand on the GUI thread. A batch arriving while another is being
// handled (a replace question runs its own event loop) waits its turn, so records keep their
// order.
struct ImportRunState {
    std::deque<Import::ImportBatch> waiting;
    bool handling = false;
    bool over = false;
    bool cancelled = false;
    int done = 0;
    std::exception_ptr error;
};

// The worker reads, checks and translates the records; here each batch of a few thousand goes
// to the host in a few milliseconds, so the page stays responsive and Cancel is heard between
// batches. Batches still queued when the run ends die with `receiver`.
bool CImportMembersDialog::RunImportInBackground()
{
    ImportRunState state;
    QEventLoop loop;
    QObject receiver;
    std::optional<Import::BackgroundImport> run;
    ImportProgressWindow progress(
        [&state, &run, &loop] {
            if (state.over)
                return;
            state.over = state.cancelled = true;
            run->Cancel();
            loop.quit();
        },
        parentWidget());

    // One batch per turn of the event loop, so that painting, input and Cancel come between
    // batches. The turn is a zero timer, not a posted call: the worker keeps batches waiting, and
    // a chain of posted calls would be served before any timer or window event.
    QTimer nextTurn;
    nextTurn.setSingleShot(true);
    nextTurn.setInterval(0);
    QObject::connect(&nextTurn, &QTimer::timeout, &receiver, [&] {
        if (state.waiting.empty() || state.over)
            return;
        state.handling = true;
        HandleImportBatch(state, progress, *run);
        state.handling = false;
        if (state.over)
            loop.quit();
        else if (!state.waiting.empty())
            nextTurn.start();
    });
    run.emplace(*editor_, [&receiver, &state, &nextTurn](Import::ImportBatch batch) {
        auto shared = std::make_shared<Import::ImportBatch>(std::move(batch));
        QMetaObject::invokeMethod(
            &receiver,
            [&state, &nextTurn, shared] {
                state.waiting.push_back(std::move(*shared));
                if (!state.handling && !nextTurn.isActive())
                    nextTurn.start();
            },
            Qt::QueuedConnection);
    });
    progress.show();
    run->Start();
    if (!state.over)
        loop.exec();
    progress.hide();
    run.reset();
    if (state.error)
        std::rethrow_exception(state.error);
    return !state.cancelled;
}

// A failure of the host ends the run as a failure of the file would: the records before it stay.
void CImportMembersDialog::HandleImportBatch(ImportRunState& state, ImportProgressWindow& progress,
                                             Import::BackgroundImport& run)
{
    Import::ImportBatch batch = std::move(state.waiting.front());
    state.waiting.pop_front();
    if (batch.total >= 0)
        progress.SetTotal(batch.total);
    try {
        host_.BeginImportBatch(BatchEmails(batch));
        for (const Import::ImportBatchItem& item : batch.items) {
            if (state.over)
                break;
            if (!item.refusal.empty())
                RefuseRecord(item.refusal);
            else
                ImportOne(item.record);
        }
        host_.EndImportBatch();
    } catch (...) {
        host_.EndImportBatch();
        batch.last = true;
        batch.error = std::current_exception();
        run.Cancel();
    }
    state.done += static_cast<int>(batch.items.size());
    progress.SetDone(state.done);
    run.Handled();
    if (batch.last && !state.over) {
        state.over = true;
        state.error = batch.error;
    }
}

void CImportMembersDialog::ImportOne(const Import::ColumnMap& record)
{
    const std::string refusal = host_.ImportMember(record);
    if (!refusal.empty())
        RefuseRecord(refusal);
}

void CImportMembersDialog::RefuseRecord(const std::string& reason)
{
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
    ImportOne(record);
}

void CImportMembersDialog::EndImport()
{
}

bool CImportMembersDialog::Run()
{
    exec();
    if (importError_)
        std::rethrow_exception(importError_);
    return imported_;
}

bool RunImportMembersDialog(const std::string& path, ImportMembersHost& host,
                            const std::filesystem::path& dataFolder, QWidget* owner)
{
    CImportMembersDialog dialog(path, host, dataFolder / "import.db3", owner);
    dialog.Initialize();
    return dialog.Run();
}
