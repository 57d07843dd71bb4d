/*
 * Ties older member records to the two stores beside their table: the e-mail index and the
 * custom-field values. CMembers opens all three and hands index and store on to its records, which
 * keep them in step when a record is added, deleted or removed. Index entries hold a record's
 * position in the table, while custom-field rows are keyed by the record id stored in the record
 * itself.
 */
#include "upgrade/CMember.h"

#include "datalayer/ColumnDescriptor.h"

#include <mutex>
#include <vector>

namespace Upgrade {

namespace {

using DataLayer::ColumnDescriptor;

// Columns are numbered from 1 by their place here: eight texts, memos 9 to 72, opt-in headers 73,
// record id 74. An entry put in between would shift the numbers used elsewhere. The zero entry
// closes the list, since callers get a bare pointer without a length.
std::vector<ColumnDescriptor> MemberColumns()
{
    using namespace DataLayer;
    std::vector<ColumnDescriptor> columns = {
        {columnText, 128, 512, ""}, {columnText, 30, 512, ""},  {columnText, 30, 512, ""},
        {columnText, 30, 512, ""},  {columnText, 512, 512, ""}, {columnText, 4, 512, ""},
        {columnText, 40, 1024, ""}, {columnText, 40, 1024, ""},
    };
    for (int field = 0; field < 64; ++field) // old custom fields 0 to 63
        columns.push_back({columnMemo, 4, 4096, ""});
    columns.push_back({columnMemo, 4, 8192, ""});     // opt-in headers, old place
    columns.push_back({columnCounter, 25, 9472, ""}); // record id in the custom-field store
    for (int size : {40, 40, 2, 2, 40, 40})
        columns.push_back({columnText, size, 16512, ""});
    columns.push_back({0, 0, 0, ""});
    return columns;
}

} // namespace

CMember::CMember(std::shared_ptr<DataLayer::CSTable> table, int index, const std::string& mutexName,
                 const DataLayer::CSSArrayBase* array, std::shared_ptr<CMembersByEmail> byEmail,
                 std::shared_ptr<CCustomFieldMapper> fields)
    : CSSItem(std::move(table), index, mutexName, array, nullptr), byEmail_(std::move(byEmail)),
      fields_(std::move(fields))
{
}

CMember::CMember(const CMember& other)
    : CSSItem(other), IOlderSubscriberRecord(other), byEmail_(other.byEmail_),
      fields_(other.fields_)
{
}

CMember& CMember::operator=(const CMember& other)
{
    CSSItem::operator=(other);
    byEmail_ = other.byEmail_;
    fields_ = other.fields_;
    // The old lock was made from the mutex this record had before the assignment; the next
    // GetTableLock makes a fitting one.
    lock_.reset();
    return *this;
}

CMember::~CMember() = default;

const ColumnDescriptor* CMember::GetColumnDescriptors()
{
    static const std::vector<ColumnDescriptor> columns = MemberColumns();
    return columns.data();
}

MemberDaemon::ITableLock& CMember::GetTableLock() const
{
    if (!lock_)
        lock_ = std::make_unique<MemberDaemon::TableLockOf<DataLayer::StoreMutex>>(GetMutex());
    return *lock_;
}

std::map<std::string, std::string> CMember::GetCustomFields() const
{
    std::map<std::string, std::string> values = fields_->GetValues(RecordId());
    std::erase_if(values, [](const auto& entry) { return IsHiddenFieldName(entry.first); });
    return values;
}

std::string CMember::GetCustomField(const std::string& name) const
{
    // Hidden names are answered too: GetOptInHeaders reads "__OptInHeaders" through here.
    return fields_->GetValue(RecordId(), name);
}

void CMember::SetCustomField(const std::string& name, const std::string& text)
{
    fields_->SetValue(RecordId(), name, text);
}

void CMember::OnDelete()
{
    fields_->DeleteRecord(RecordId());
}

void CMember::OnRecordAdded()
{
    byEmail_->Add(GetIndex());
}

void CMember::OnRecordRemoved()
{
    fields_->DeleteRecord(RecordId());
    // Remove has to come before Renumber. With entries 5, 2, 6 and record 5 taken out, Remove
    // leaves 2, 6 and Renumber makes that 2, 5. The other way round, two entries would read 5 and
    // Remove could take the wrong one.
    byEmail_->Remove(GetIndex());
    byEmail_->Renumber(GetIndex());
}

CMember ConstructMember::operator()(const std::shared_ptr<DataLayer::CSTable>& table, int index,
                                    const std::string& mutexName,
                                    const DataLayer::CSSArrayBase* array,
                                    DataLayer::ITemplateStore*) const
{
    // The cast is unchecked, so the array must be a CMembers. The record shares ownership of index
    // and store, which therefore live on while a record is kept.
    const auto* members = static_cast<const CMembers*>(array);
    return CMember(table, index, mutexName, array, members->GetIndex(),
                   members->GetCustomFieldMapper());
}

CMembers::CMembers(const std::filesystem::path& path, bool readOnly, int owner1, int owner2)
    : CMembers(path, readOnly, readOnly ? IndexCheck::keep : IndexCheck::rebuild)
{
    owner1_ = owner1;
    owner2_ = owner2;
}

CMembers::CMembers(const std::filesystem::path& path, bool readOnly, IndexCheck index)
    : CSSArray(path, readOnly, nullptr),
      byEmail_(std::make_shared<CMembersByEmail>(GetTable(), path.string() + ".IDX")),
      fields_(std::make_shared<CCustomFieldMapper>(path.string() + ".fields.db3")), owner1_(0),
      owner2_(0)
{
    // An index written by the Windows program sorts by that system's case rules, which differ
    // from ours beyond ASCII: a lookup could miss records, so it is rebuilt from the table.
    if (index == IndexCheck::rebuild)
        byEmail_->Rebuild();
}

CMembers CMembers::ForMoveOut(const std::filesystem::path& path)
{
    return CMembers(path, false, IndexCheck::keep);
}

int CMembers::FindFirstByEmail(const std::string& address)
{
    std::lock_guard hold(GetMutex());
    std::vector<int> found;
    // A rebuilt index lists the later of two equal addresses first: with live records 2 and 9
    // alike, the result is 9.
    byEmail_->FindAll(address, found);
    return found.empty() ? -1 : found.front();
}

void CMembers::Clear()
{
    // One hold over all three stores keeps FindFirstByEmail, which takes the same mutex, from
    // meeting an emptied table with old index entries.
    std::lock_guard hold(GetMutex());
    RemoveAll();
    byEmail_->Clear();
    fields_->Clear();
}

} // namespace Upgrade
