// An import run into the members of a list: every record becomes a new member (the fields
// "Email", "First-Name", "Last-Name", "Full-Name", and custom fields by name), the wait window
// shows the progress, and the members are written in batches inside one transaction that
// Commit ends, so a large file is not held in memory and nothing shows before the commit.
// The mapping is remembered only after a run that read the whole file.
#pragma once

#include "importexport/ImportEditor.h"
#include "memberdaemon/MemberRecordCollection.h"
#include "sqlite3x/SqliteDatabase.h"
#include "utility/process/WaitProgress.h"

#include <memory>
#include <string>
#include <vector>

namespace Import {

class MemberImportTarget : public ImportEditorView {
public:
    explicit MemberImportTarget(MemberDaemon::MemberRecordCollection& members);

    // The fields a column can be assigned to, in display order, and those that must be.
    std::vector<std::string> GetTargetFields();
    static std::vector<std::string> GetRequiredFields();

    void ShowColumns(const ColumnMap&, const ColumnMap&, bool) override {}
    void BeginImport(int recordCount) override;
    void ImportRecord(const ColumnMap& record) override;
    void EndImport() override;

    // Commits the members received so far; without it they are rolled back. A kill before the
    // commit leaves the members as they were before the run. The number stored.
    std::size_t Commit();

private:
    void WriteBatch();

    MemberDaemon::MemberRecordCollection& members_;
    std::unique_ptr<SqliteDatabase::ScopedTransaction> transaction_;
    std::vector<MemberDaemon::MemberRecordPointer> batch_;
    std::size_t received_ = 0;
    CWaitProgress progress_;
};

// Runs the import into the target. After an error of the file, the members read before it are
// kept and the error goes on; the mapping is saved under the key only after a complete run.
void RunMemberImport(ImportEditor& editor, MemberImportTarget& target, const std::string& key,
                     ImportEditor::MappingRepository& repository);

} // namespace Import
