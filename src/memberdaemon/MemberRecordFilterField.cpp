/*
 * Ties each data-field name to the one column expression it may stand for. FromName and GetAll
 * derive the expression from a fixed table of standard fields or from the custom-field name, and
 * FromStored derives it again to check what an archive held. ToSql puts the expression into its
 * statement as it stands, which is why a stored one is compared and not simply adopted.
 */
#include "memberdaemon/MemberRecordFilterField.h"

#include "memberdaemon/CustomFieldNames.h"
#include "memberdaemon/SqlIdentifier.h"

namespace MemberDaemon {

namespace {

std::vector<MemberRecordFilterField> StandardFields()
{
    return MemberRecordFilterField::GetAll({});
}

bool IsStandardName(const std::string& dataFieldName)
{
    for (const MemberRecordFilterField& field : StandardFields()) {
        if (field.GetDataFieldName() == dataFieldName)
            return true;
    }
    return false;
}

} // namespace

MemberRecordFilterField::MemberRecordFilterField() : MemberRecordFilterField("First-Name", "first")
{
}

MemberRecordFilterField::MemberRecordFilterField(std::string dataFieldName,
                                                 std::string columnExpression)
    : dataFieldName_(std::move(dataFieldName)), columnExpression_(std::move(columnExpression))
{
}

std::vector<MemberRecordFilterField>
MemberRecordFilterField::GetAll(const std::vector<std::string>& customNames)
{
    std::vector<MemberRecordFilterField> fields{
        {"First-Name", "first"},
        {"Last-Name", "last"},
        {"Email", "email"},
        {"Notes", "notes"},
        {"Subscribe-Date", "subscribed_at"},
        {"Subscribe-All-Headers", "opt_in_headers"},
        // Not a merge field: it lets a broadcast leave out members who have not confirmed.
        {"Active", "is_active"},
    };
    // The names are neither checked nor compared here: a duplicate, or a name equal to a standard
    // one, gets an entry of its own.
    for (const std::string& name : customNames)
        fields.push_back({name, QuoteIdentifier(CustomFieldColumn(name))});
    return fields;
}

MemberRecordFilterField MemberRecordFilterField::FromName(const std::string& dataFieldName)
{
    for (MemberRecordFilterField& field : StandardFields()) {
        // The comparison is exact, so "first-name" does not find "First-Name" and ends up as a
        // custom field with the column `_cust_first-name`.
        if (field.dataFieldName_ == dataFieldName)
            return std::move(field);
    }
    // Any other name is accepted without a validity check, so FromStored makes that check before
    // it calls this.
    return {dataFieldName, QuoteIdentifier(CustomFieldColumn(dataFieldName))};
}

MemberRecordFilterField MemberRecordFilterField::FromStored(const std::string& dataFieldName,
                                                            const std::string& columnExpression)
{
    // Names that are neither standard nor valid custom ones go straight to the exception, before a
    // column is built from them.
    if (IsStandardName(dataFieldName) || IsValidCustomFieldName(dataFieldName)) {
        MemberRecordFilterField field = FromName(dataFieldName);
        if (field.columnExpression_ == columnExpression)
            return field;
    }
    // A custom field stored before a standard field of its name existed keeps its column.
    if (IsValidCustomFieldName(dataFieldName)) {
        // FromName prefers the standard field, so the custom one has to be built directly. If
        // "Active" is a valid custom name, a stored `_cust_Active` fails against is_active above
        // and matches here.
        MemberRecordFilterField custom(dataFieldName,
                                       QuoteIdentifier(CustomFieldColumn(dataFieldName)));
        if (custom.columnExpression_ == columnExpression)
            return custom;
    }
    throw MemberFilterError("The stored member filter uses an unknown field \"" + dataFieldName +
                            "\" (" + columnExpression + ").");
}

} // namespace MemberDaemon
