// "Import": the user picks the format of an import file, says whether its first line names the
// columns, and assigns columns to subscriber fields; "Import" then reads the file on one worker
// and hands every record, keyed by field, to the host on a second worker in batches, while the
// GUI thread only shows the progress window, whose Cancel takes the run's additions back. Rows the file could not give whole, and
// records the host refused (no e-mail address), are passed over and listed to the user when the
// run ends. The assignment of each file path is remembered in import.db3, written only after a
// complete import. The dialog is the import presenter's view.
#pragma once

#include "controls/DialogExt.h"
#include "importexport/ImportEditor.h"
#include "lists/ImportMembersHost.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Import {
class BackgroundImport;
class BatchTaker;
struct ImportBatch;
} // namespace Import
class WorkerQuestions;
class QCheckBox;
class QComboBox;
class QTableWidget;

class CImportMembersDialog : public CDialogExt, public Import::ImportEditorView {
public:
    static constexpr const char* noTargetText = "(none)";
    static constexpr const char* addFieldText = "Add Field...";

    CImportMembersDialog(std::string path, ImportMembersHost& host,
                         std::filesystem::path mappingDatabase, QWidget* parent);
    ~CImportMembersDialog() override;

    // Opens the file and shows its columns with the remembered assignment; a failure is the
    // user-facing error with the reason ("No such file.", a format error ...).
    void Initialize();
    // Shows the dialog modally; true when the import ran (false when cancelled: the host is as
    // before). An error of the import run (the rows before it stay with the host, no assignment
    // is stored) is raised once the dialog is closed.
    bool Run();

    // Import::ImportEditorView.
    void ShowColumns(const Import::ColumnMap& columns, const Import::ColumnMap& mapping,
                     bool firstRowIsHeader) override;
    void BeginImport(int recordCount) override;
    void ImportRecord(const Import::ColumnMap& record) override;
    void ImportRecordValues(const Import::RecordFields& fields,
                            std::span<const std::string_view> values) override;
    void EndImport() override;
    void RefuseRecord(const std::string& reason) override;

    // The rows the last run passed over, each with its reason (at most kListedRefusals of them),
    // and how many there were in all.
    static constexpr std::size_t kListedRefusals = 1000;
    const std::vector<std::string>& RefusedRows() const { return refused_; }
    std::size_t RefusedCount() const { return refusedCount_; }

protected:
    void Validate(int& id, std::string& message) override;
    void accept() override;

private:
    std::unique_ptr<Import::Source> CreateSelectedSource();
    QComboBox* TargetCombo(int row) const;
    void AddGridRow(const std::string& column, const std::string& sample);
    void ApplyGridToMapping();
    void OnFormatChanged();
    void OnHeaderClicked(bool checked);
    void OnManageFields();
    void OnTargetChosen(QComboBox* combo, int index);
    void ImportAndStoreMapping();
    // True when every record arrived; false when cancelled. Raises the run's error.
    bool RunImportInBackground(WorkerQuestions& questions);
    // On the taking worker.
    void HandleImportBatch(Import::ImportBatch& batch, const Import::BatchTaker& taker,
                           Import::BackgroundImport& run);
    void ImportOne(const Import::RecordView& record);
    void ShowRefusedRows();

    std::string path_;
    ImportMembersHost& host_;
    std::filesystem::path mappingDatabase_;
    std::unique_ptr<Import::Source> source_;
    std::unique_ptr<Import::ImportEditor> editor_;
    std::exception_ptr importError_;
    bool imported_ = false;
    std::vector<std::string> refused_;
    std::size_t refusedCount_ = 0;
    // The taking worker's room, used again from batch to batch: a batch's addresses, a record's
    // values.
    std::vector<std::string> batchEmails_;
    std::vector<std::string_view> recordValues_;

    QComboBox* format_;
    QCheckBox* header_;
    QTableWidget* grid_;
};

// Opens the dialog over the file for the host; see Run. The mappings live in "import.db3" of the
// data folder.
bool RunImportMembersDialog(const std::string& path, ImportMembersHost& host,
                            const std::filesystem::path& dataFolder, QWidget* owner);
