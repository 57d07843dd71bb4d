/*
 * Gives access to one record of a shared table by its index. The table has a single current
 * record, so each access takes the store mutex, moves the table to the index and only then reads
 * or writes.
 */
#include "datalayer/CSSItem.h"

#include "datalayer/LeadingNumber.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <mutex>

namespace DataLayer {

CSSItem::CSSItem(std::shared_ptr<CSTable> table, int index, const std::string& mutexName,
                 const CSSArrayBase* array, ITemplateStore* templateStore)
    : table_(std::move(table)), index_(index), mutexName_(mutexName), mutex_(mutexName),
      array_(array), templateStore_(templateStore)
{
}

CSSItem::CSSItem(const CSSItem& other)
    : table_(other.table_), index_(other.index_), mutexName_(other.mutexName_),
      mutex_(other.mutexName_), array_(other.array_), templateStore_(other.templateStore_)
{
}

CSSItem& CSSItem::operator=(const CSSItem& other)
{
    table_ = other.table_;
    index_ = other.index_;
    array_ = other.array_;
    templateStore_ = other.templateStore_;
    return *this; // all record arrays share the one store mutex, so the handle stays
}

CSSItem::~CSSItem() = default;

// Call it with the mutex held and keep holding it until the access is done; otherwise another user
// of the table could move it to a different record in between.
CSTable& CSSItem::CurrentTable() const
{
    if (!table_)
        ThrowZqkException(InternalErrorText(), 0);
    table_->GoTo(index_);
    return *table_;
}

bool CSSItem::IsDeleted() const
{
    std::lock_guard lock(mutex_);
    return CurrentTable().IsDeleted();
}

void CSSItem::Delete()
{
    std::lock_guard lock(mutex_);
    // Puts the table on this record for the hook, and throws before the hook runs if there is no
    // table.
    CurrentTable();
    OnDelete();
    CurrentTable().MarkDeleted(); // the hook may have moved the table to another record
}

std::string CSSItem::GetField(int column) const
{
    std::lock_guard lock(mutex_);
    return CurrentTable().GetField(column);
}

void CSSItem::SetField(int column, const std::string& text)
{
    std::lock_guard lock(mutex_);
    CurrentTable().SetField(column, text);
}

// Locks only inside GetField. To read a number, change it and store it as one step, the caller has
// to hold the store mutex around both calls.
int CSSItem::GetIntField(int column) const
{
    return LeadingInt(GetField(column));
}

void CSSItem::SetIntField(int column, int value)
{
    SetField(column, std::to_string(value));
}

bool CSSItem::operator==(const CSSItem& other) const
{
    if (index_ != other.index_)
        return false;
    if (table_ == other.table_)
        return true;
    if (!table_ || !other.table_)
        return false;
    // Two separately opened tables match by the text of their paths, without a look at the disk,
    // so "a/t" and "./a/t" count as different.
    return table_->GetFilePath().native() == other.table_->GetFilePath().native();
}

} // namespace DataLayer
