// Writing the batch and the copies to other lists, and the CSV export.
#include "editors/MembersEditor.h"

#include "editors/CsvFileWriter.h"
#include "editors/EditorException.h"

#include "memberdaemon/MemberRow.h"
#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Reader.h"
#include "sqlite3x/SqliteDatabase.h"

#include <algorithm>
#include <exception>

using MemberDaemon::MemberRecord;

// All lists share one members table, so the batch and every copy go in one transaction: a
// failure anywhere (a copy refused by the store, a full disk) leaves every list as it was and
// keeps the batch and the copies for another try. A kill -9 before the transaction's commit
// leaves the file as before; after it, everything is stored. The recorder hears of the changes
// only once they are committed.
void MembersEditor::Commit(Progress& progress, ActionRecorder& recorder)
{
    rowTexts_.clear();
    std::vector<std::string> removed;
    std::vector<std::string> added;
    {
        SqliteDatabase::ScopedTransaction transaction(members_.GetMapper().GetDatabase());
        WritePendingCopies(progress);
        batch_.Commit([&progress](int total) { progress.Begin(total); },
                      [&progress](int count) { progress.Step(count); },
                      [&progress] { progress.End(); },
                      [&removed](const std::string& email) { removed.push_back(email); },
                      [&added](const std::string& email) { added.push_back(email); });
        transaction.Commit();
    }
    pendingCopies_.clear();
    changedIds_.clear();
    modified_ = false;
    rows_ = batch_.GetIds();
    for (const std::string& email : removed)
        recorder.MemberRemoved(email);
    for (const std::string& email : added)
        recorder.MemberAdded(email);
}

// Copies for one target in one call; each copy written takes the current time as its
// subscription time and replaces the target's member of the same address.
void MembersEditor::WritePendingCopies(Progress& progress)
{
    if (pendingCopies_.empty())
        return;
    progress.Begin(static_cast<int>(pendingCopies_.size()));
    try {
        std::vector<Collection*> targets;
        for (const auto& copy : pendingCopies_) {
            if (std::find(targets.begin(), targets.end(), copy.first.get()) == targets.end())
                targets.push_back(copy.first.get());
        }
        for (Collection* target : targets) {
            std::vector<MemberPointer> records;
            for (const auto& [collection, record] : pendingCopies_) {
                if (collection.get() == target) {
                    record->SetOwnerId(target->GetOwnerId());
                    records.push_back(record);
                }
            }
            target->InsertOrUpdateByEmail(records, true,
                                          [&progress](int count) { progress.Step(count); });
        }
    } catch (...) {
        progress.End();
        throw;
    }
    progress.End();
}

std::vector<std::string> MembersEditor::GetExportHeader()
{
    std::vector<std::string> header{"Email", "First Name", "Last Name", "Status",
                                    "Subscribed on"};
    for (const std::string& name : batch_.GetCustomFieldNames())
        header.push_back(name);
    return header;
}

std::vector<std::string> MembersEditor::GetExportRow(const MemberRecord* member,
                                                     const std::vector<std::string>& customFields)
{
    if (!member)
        throw EditorException("No such row.");
    std::vector<std::string> row{member->GetEmail(), member->GetFirstName(),
                                 member->GetLastName(), MemberStatusText(*member),
                                 SubscribedOnText(*member)};
    for (const std::string& name : customFields)
        row.push_back(member->GetCustomField(name));
    return row;
}

void MembersEditor::Export(const std::filesystem::path& path, Progress& progress)
{
    CsvFileWriter file(path);
    ExportTo(file, progress);
    file.Commit();
}

// One query over the list's stored rows in id order, merged with the batch: deleted members are
// left out, changed ones come from the batch, new ones follow the stored ones.
void MembersEditor::ExportTo(CsvFileWriter& file, Progress& progress)
{
    const std::vector<std::int32_t> ids = batch_.GetIds();
    progress.Begin(static_cast<int>(ids.size()));
    struct EndProgress {
        Progress& progress;
        ~EndProgress() { progress.End(); }
    } endProgress{progress};
    const std::vector<std::string> customFields = batch_.GetCustomFieldNames();
    file.WriteLine(GetExportHeader());

    // A member that cannot be loaded is left out without a step.
    auto writeMember = [&](const MemberRecord* member) {
        if (!member)
            return;
        file.WriteLine(GetExportRow(member, customFields));
        progress.Step(1);
    };
    auto connection = members_.GetMapper().GetDatabase().GetConnection();
    sqlite3x::sqlite3_command query(*connection,
                                    "SELECT * FROM members WHERE owner_id = ? ORDER BY id;");
    query.bind(1, std::string_view(members_.GetOwnerId()));
    sqlite3x::sqlite3_reader reader = query.executereader();
    std::unique_ptr<MemberRecord> stored = MemberDaemon::ReadRecord(reader);
    for (std::int32_t id : ids) {
        if (MemberDaemon::IsTemporaryMemberId(id) || changedIds_.count(id)) {
            MemberPointer pending;
            try {
                pending = batch_.Get(id);
            } catch (const std::exception&) {
            }
            writeMember(pending.get());
            continue;
        }
        while (stored && stored->GetId() < id)
            stored = MemberDaemon::ReadRecord(reader);
        if (stored && stored->GetId() == id)
            writeMember(stored.get());
    }
}
