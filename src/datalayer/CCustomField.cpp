#include "datalayer/CCustomField.h"

#include "datalayer/CMailingList.h"
#include "datalayer/WholeArrayEdit.h"

#include <mutex>
#include <utility>

namespace DataLayer {

const ColumnDescriptor* CCustomField::GetColumnDescriptors()
{
    static const ColumnDescriptor columns[] = {
        {columnText, maxNameLength, 512, "", utf8TextTableVersion},
        {columnText, maxValueLength, 512, "", utf8TextTableVersion},
        {columnText, 1, 512, ""},     // HTML flag
        {columnText, 1, 1792, "1"},   // carried, read by nothing
        {columnText, 1024, 1792, ""}, // carried, read by nothing
        {columnText, 1024, 1792, ""}, // carried, read by nothing
        {0, 0, 0, ""},
    };
    return columns;
}

void CCustomField::Reset()
{
    std::lock_guard lock(GetMutex());
    SetName({});
    SetValue({});
    SetHtml(false);
}

void CCustomField::CopyFrom(const CCustomField& other)
{
    std::lock_guard lock(GetMutex());
    SetName(other.GetName());
    SetValue(other.GetValue());
    SetHtml(other.IsHtml());
}

void CCustomField::Assign(const CCustomFieldInMem& value)
{
    std::lock_guard lock(GetMutex());
    // The name last: a record appended and killed before it was written reads as nameless, which
    // loading passes over, instead of as a named field without its value.
    SetValue(value.value);
    SetHtml(value.html != 0);
    SetName(value.name);
}

void CCustomFields::CopyFrom(const CCustomFields& other)
{
    std::lock_guard lock(GetMutex());
    RemoveAll();
    CCustomFields source(other);
    int count = source.GetCount();
    for (int index = 0; index < count; ++index) {
        CCustomField field = source.GetAt(index);
        if (!field.IsDeleted())
            GetAt(Append(true)).CopyFrom(field);
    }
}

void CCustomFieldInMem::Fill(const CCustomField& record)
{
    std::lock_guard lock(record.GetMutex());
    name = record.GetName();
    value = record.GetValue();
    html = record.IsHtml() ? 1 : 0;
}

CCustomFieldsInMem::CCustomFieldsInMem(CCustomFields fields) : records_(std::move(fields)) {}

CCustomFieldsInMem::CCustomFieldsInMem(const CMailingList& list) : records_(list.GetCustomFields())
{
}

void CCustomFieldsInMem::Load()
{
    fields_.clear();
    ForEachLiveRecord(records_, [this](const CCustomField& record) {
        CCustomFieldInMem field;
        field.Fill(record);
        if (field.name.empty())
            return; // an append that a crash cut short; the next save writes over it
        fields_.push_back(std::move(field));
    });
}

void CCustomFieldsInMem::Save()
{
    SaveRecordsInPlace(records_, fields_, [](CCustomField& record, const CCustomFieldInMem& field) {
        record.Assign(field);
    });
}

} // namespace DataLayer
