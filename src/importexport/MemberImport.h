// An import run into the members of a list: every record becomes a new member (the fields
// "Email", "First-Name", "Last-Name", "Full-Name", and custom fields by name), the wait window
// shows the progress, and the members received are stored in one transaction when the run ends.
// The mapping is remembered only after a run that read the whole file.
#pragma once

#include "importexport/ImportEditor.h"
#include "memberdaemon/MemberRecordCollection.h"
#include "utility/process/WaitProgress.h"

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

    // Stores the members received so far; the number stored.
    std::size_t Commit();

private:
    MemberDaemon::MemberRecordCollection& members_;
    std::vector<MemberDaemon::MemberRecordPointer> received_;
    CWaitProgress progress_;
};

// Runs the import into the target. After an error of the file, the members read before it are
// kept and the error goes on; the mapping is saved under the key only after a complete run.
void RunMemberImport(ImportEditor& editor, MemberImportTarget& target, const std::string& key,
                     ImportEditor::MappingRepository& repository);

} // namespace Import
