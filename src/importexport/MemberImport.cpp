/*
 * Turns imported records into member records and stores them a batch at a time within one open
 * transaction. BeginImport opens the transaction, ImportRecord fills the batch and EndImport only
 * closes the progress, so Commit must follow the run to write the last partial batch and make the
 * rows permanent. RunMemberImport keeps that order on success and on failure alike.
 */
#include "importexport/MemberImport.h"

namespace Import {
namespace {

constexpr std::size_t kBatchSize = 1000;

} // namespace

MemberImportTarget::MemberImportTarget(MemberDaemon::MemberRecordCollection& members)
    : members_(members)
{
    members_.GetMapper().EnsureSchema();
}

std::vector<std::string> MemberImportTarget::GetTargetFields()
{
    std::vector<std::string> fields{"Email", "First-Name", "Last-Name", "Full-Name"};
    for (const auto& name : members_.GetCustomFieldNames())
        fields.push_back(name);
    return fields;
}

std::vector<std::string> MemberImportTarget::GetRequiredFields()
{
    return {"Email"};
}

void MemberImportTarget::BeginImport(int recordCount)
{
    // A transaction still open from a run not yet committed is kept, so its members are committed
    // together with this run's.
    if (!transaction_)
        transaction_ = std::make_unique<SqliteDatabase::ScopedTransaction>(
            members_.GetMapper().GetDatabase());
    progress_.Begin("Importing...", nullptr, recordCount, WaitBarEveryStep);
}

void MemberImportTarget::ImportRecord(const ColumnMap& record)
{
    progress_.Step(1, true);
    auto member = std::make_shared<MemberDaemon::MemberRecord>();
    // In the record's order, so a full name's parts give way to a "Last-Name" column's.
    for (const auto& [field, value] : record) {
        if (field == "Email")
            member->SetEmail(value);
        else if (field == "Full-Name")
            member->SetFullName(value);
        else if (field == "First-Name")
            member->SetFirstName(value);
        else if (field == "Last-Name")
            member->SetLastName(value);
        else if (!field.empty())
            member->SetCustomField(field, value);
    }
    member->SetActive(true);
    batch_.push_back(std::move(member));
    ++received_;
    // With 2500 records this writes at 1000 and 2000; the last 500 wait for Commit.
    if (batch_.size() == kBatchSize)
        WriteBatch();
}

void MemberImportTarget::WriteBatch()
{
    // Joins the run's transaction: written now, committed with the rest.
    members_.InsertMany(batch_, [](int) {});
    batch_.clear();
}

void MemberImportTarget::EndImport()
{
    if (progress_.IsActive())
        progress_.End();
}

std::size_t MemberImportTarget::Commit()
{
    // The remainder goes first, since it has to be inside the transaction that is about to be
    // committed.
    WriteBatch();
    if (transaction_)
        transaction_->Commit();
    transaction_.reset();
    // The count is zeroed so that a target used again counts from the start.
    const std::size_t stored = received_;
    received_ = 0;
    return stored;
}

void RunMemberImport(ImportEditor& editor, MemberImportTarget& target, const std::string& key,
                     ImportEditor::MappingRepository& repository)
{
    editor.AttachView(target);
    try {
        editor.Import();
    } catch (...) {
        editor.DetachView(target);
        target.Commit();
        throw;
    }
    editor.DetachView(target);
    target.Commit();
    editor.SaveMapping(key, repository);
}

} // namespace Import
