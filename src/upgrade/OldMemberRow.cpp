/*
 * Presents one row of the older member table through named reads, without building a CMember. It
 * keeps references to the table and the custom-field reader, so both must outlive it, and the
 * caller is expected to hold the store's lock.
 */
#include "upgrade/OldMemberRow.h"

#include "datalayer/LeadingNumber.h"
#include "upgrade/CMember.h"
#include "upgrade/KeyCompare.h"

#include <exception>

namespace Upgrade {

OldMemberRow::OldMemberRow(DataLayer::CSTable& table, CCustomFieldMapper::RowReader& fields,
                           int index)
    : table_(table), fields_(fields), index_(index)
{
}

std::string OldMemberRow::Field(int column) const
{
    // The table's current row is shared, so it is set again before each read.
    table_.GoTo(index_);
    return table_.GetField(column);
}

int OldMemberRow::IntField(int column) const
{
    return DataLayer::LeadingInt(Field(column));
}

const std::map<std::string, std::string>& OldMemberRow::Values() const
{
    // Read at first use and then kept; if GetValues throws, nothing is kept and the next call
    // tries again.
    if (!values_)
        values_ = fields_.GetValues(IntField(OldMemberColumn::recordId));
    return *values_;
}

std::string OldMemberRow::GetOptInHeaders() const
{
    IntField(OldMemberColumn::recordId); // a record that cannot be read fails here, as in CMember
    try {
        for (const auto& [name, value] : Values())
            if (CompareNoCase(name, CMember::optInHeaders) == 0)
                return value;
    } catch (const std::exception&) {
        // Values that cannot be read are no values.
    }
    return "";
}

std::map<std::string, std::string> OldMemberRow::GetCustomFields() const
{
    // Works on a copy, because GetOptInHeaders may still need the hidden names. Unlike there, a
    // failed read is passed on to the caller.
    std::map<std::string, std::string> values = Values();
    std::erase_if(values, [](const auto& entry) { return IsHiddenFieldName(entry.first); });
    return values;
}

} // namespace Upgrade
