/*
 * Moves the custom-field values of older member tables out of their memo files into the SQLite
 * store. For each list that is not deleted, the named slots become columns, the memos are copied
 * within one transaction, and only after its commit are the references in the table set to none.
 * The memo files go last, and stay when a value was counted as unreadable. This order lets a step
 * that broke off run again.
 */
#include "upgrade/CustomFieldValuesStep.h"

#include "datalayer/CSMemos.h"
#include "datalayer/TableCopyCommit.h"
#include "upgrade/CMember.h"
#include "upgrade/CMemberFieldNames.h"
#include "upgrade/StepSupport.h"
#include "utility/html/HtmlEscape.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace Upgrade {

namespace {

constexpr int firstFieldColumn = 9;
constexpr int optInHeadersColumn = 73;
constexpr int oldRecordIdField = 74;
constexpr std::int32_t noMemo = -1;

// The record is a position in the table, so no record may be taken out between MoveValues and
// ClearReferences.
struct MemoReference {
    int record;
    int column;
};

// What one list's conversion read and wrote.
struct ListConversion {
    std::vector<MemoReference> moved; // references whose values the store holds now
    int unreadable = 0;
};

// "7.MBR" leads to "7.MCF", which is created with blank names when missing. Blank slots stay in
// the result because MoveValues works out the column from the position.
std::vector<std::string> SlotNames(const std::filesystem::path& memberTable)
{
    std::filesystem::path namesPath = memberTable;
    namesPath.replace_extension(".MCF");
    CMemberFieldNames names(namesPath, false);
    std::vector<std::string> slots;
    for (int slot = 0; slot < names.GetCount(); ++slot)
        slots.push_back(names.GetName(slot));
    return slots;
}

void AddFields(CCustomFieldMapper& fields, const std::vector<std::string>& slots)
{
    // A field without any value still gets its column. The HasField check lets a rerun, or two
    // slots with the same name, pass.
    for (const std::string& name : slots)
        if (!name.empty() && !fields.HasField(name))
            fields.AddField(name);
}

// Reads the memo the column of the current record points at; false when there is none or it
// cannot be read.
bool ReadMemo(DataLayer::CSTable& table, CSMemos& memos, int column, std::string& text,
              bool& unreadable)
{
    std::int32_t offset = noMemo;
    table.Read(column, &offset);
    if (offset == noMemo)
        return false;
    // The flag is set only from here on, so the caller must start it at false: -1 means no memo
    // and leaves it alone, while -5 or a failed read sets it.
    unreadable = offset < 0 || !memos.ReadBlock(offset, text);
    return !unreadable;
}

void MoveValues(CMembers& members, const std::vector<std::string>& slots, CSMemos& memos,
                ListConversion& conversion, ProgressHandler& progress)
{
    CCustomFieldMapper& fields = *members.GetCustomFieldMapper();
    std::lock_guard lock(members.GetMutex());
    DataLayer::CSTable& table = *members.GetTable();
    for (int record = 0; record < table.GetRecordCount(); ++record) {
        table.GoTo(record);
        if (table.IsDeleted())
            continue;
        const std::int64_t recordId = std::stoll(table.GetField(oldRecordIdField));
        auto move = [&](int column, const std::string& name, bool skipEmpty) {
            std::string text;
            bool unreadable = false;
            if (ReadMemo(table, memos, column, text, unreadable)) {
                // An empty opt-in text gets no row but counts as moved, so its reference is
                // cleared too; empty values of named fields are stored.
                if (!(skipEmpty && text.empty()))
                    fields.SetValue(recordId, name, text);
                conversion.moved.push_back({record, column});
            }
            conversion.unreadable += unreadable ? 1 : 0;
        };
        for (int slot = 0; slot < static_cast<int>(slots.size()); ++slot) {
            // A slot without a name is neither moved nor counted as unreadable, yet takes its
            // progress step: a live record makes 64 steps.
            if (!slots[slot].empty())
                move(firstFieldColumn + slot, slots[slot], false);
            progress.Step();
        }
        move(optInHeadersColumn, CMember::optInHeaders, true);
    }
}

void ClearReferences(CMembers& members, const std::vector<MemoReference>& moved)
{
    std::lock_guard lock(members.GetMutex());
    DataLayer::CSTable& table = *members.GetTable();
    for (const MemoReference& reference : moved) {
        table.GoTo(reference.record);
        table.Write(reference.column, sizeof noMemo, &noMemo);
    }
}

std::string KeptFilesNote(const DataLayer::CMailingList& list, const std::string& what,
                          const std::filesystem::path& dataFile,
                          const std::filesystem::path& freeBlocks)
{
    return "<SPAN class=\"error\">" + what + " of the members of \"" + EscapeHtml(list.GetName()) +
           "\" could not be read. The files \"" + EscapeHtml(dataFile.string()) + "\" and \"" +
           EscapeHtml(freeBlocks.string()) + "\" that hold them are kept.</SPAN>";
}

void ConvertList(DataLayer::CMailingList& list, ProgressHandler& progress)
{
    const std::filesystem::path path = OldMemberTablePath(list);
    const std::filesystem::path dataFile = DataLayer::MemoDataPath(path);
    const std::filesystem::path freeBlocks = DataLayer::FreeBlockPath(path);
    ListConversion conversion;
    bool hadMemos = std::filesystem::exists(dataFile);
    {
        CMembers members(path, false);
        // A table whose memos could not all be read stays in its old layout, without the
        // record ids that key the values.
        if (members.GetTable()->GetColumns().size() <= oldRecordIdField) {
            // Returning here leaves the memo files in place and lets the other lists go on.
            progress.AddNote(KeptFilesNote(list, "The custom-field values", dataFile, freeBlocks));
            return;
        }
        CCustomFieldMapper& fields = *members.GetCustomFieldMapper();
        members.BeginTransaction();
        try {
            // Rows found here may come from a run that broke off. They must stay: where that run
            // had already cleared a reference, the store is the only way left to the value.
            if (!fields.HasRecords())
                fields.Clear();
            std::vector<std::string> slots = SlotNames(path);
            AddFields(fields, slots);
            CSMemos memos;
            if (hadMemos && memos.Open(dataFile, freeBlocks))
                MoveValues(members, slots, memos, conversion, progress);
        } catch (...) {
            // What was moved is kept; the references stay, so a rerun moves it again.
            members.CommitTransaction();
            throw;
        }
        // A failed commit raises here, before any reference is cleared. In the other order the
        // table would have forgotten values the store never kept.
        members.CommitTransaction();
        ClearReferences(members, conversion.moved);
    }
    if (conversion.unreadable > 0) {
        progress.AddNote("<SPAN class=\"error\">" + std::to_string(conversion.unreadable) +
                         " custom-field value(s) of the members of \"" +
                         EscapeHtml(list.GetName()) + "\" could not be read. The files \"" +
                         EscapeHtml(dataFile.string()) + "\" and \"" +
                         EscapeHtml(freeBlocks.string()) + "\" that hold them are kept.</SPAN>");
        return;
    }
    std::error_code ignored;
    // A file that cannot be deleted raises nothing; a rerun finds the moved references at -1 and
    // reads none of them.
    std::filesystem::remove(dataFile, ignored);
    std::filesystem::remove(freeBlocks, ignored);
}

} // namespace

void UpgradeSchemaFrom3To4(ProgressHandler& progress)
{
    DataLayer::CMailingLists& lists = UpgradeLists();
    for (int i = 0; i < lists.GetCount(); ++i) {
        DataLayer::CMailingList list = lists.GetAt(i);
        if (!list.IsDeleted())
            ConvertList(list, progress);
    }
    // Stored after the last list: an exception from ConvertList leaves schema 4 unrecorded, while
    // a list whose files are kept does not hold it back.
    StoreSchema(4);
}

} // namespace Upgrade
