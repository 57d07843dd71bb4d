/*
 * Builds and reads the ordered list of merge fields. AddNamedFields calls the AddField that
 * derives the placeholder from the name, which in turn calls the one that stores a finished field;
 * Append copies stored fields directly. Nothing checks for duplicates, so a name added twice is
 * listed twice.
 */
#include "engine/DataFieldsEnumerator.h"

#include "datalayer/MergeVariables.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <utility>

CDataFieldsEnumerator::~CDataFieldsEnumerator() = default;

std::string CDataFieldsEnumerator::GetCategoryName(std::size_t i) const
{
    switch (fields_.at(i).category) {
    case categoryRecipient:
        return "Recipient";
    case categorySubscription:
        return "Subscription";
    case categorySender:
        return "Sender";
    case categoryMisc:
        return "Misc";
    case categoryOriginalMessage:
        return "Original Message";
    case categoryFormParsing:
        return "Form/Parsing";
    }
    // Reached when the stored number matches no case, such as 6, which AddField accepts unchecked.
    ThrowZqkException(InternalErrorText(), 0);
}

void CDataFieldsEnumerator::AddField(const std::string& name, const std::string& description,
                                     std::int32_t category)
{
    AddField(DataField{name, description, MakeVariablePlaceholder(name), category});
}

void CDataFieldsEnumerator::AddField(DataField field)
{
    fields_.push_back(std::move(field));
}

void CDataFieldsEnumerator::AddNamedFields(const std::vector<std::string>& names,
                                           std::int32_t category)
{
    for (const std::string& name : names)
        AddField(name, "No description.", category);
}

void CDataFieldsEnumerator::Append(const CDataFieldsEnumerator& other)
{
    // The other list must not be this one, since vector::insert does not allow a range of its own
    // elements.
    fields_.insert(fields_.end(), other.fields_.begin(), other.fields_.end());
}
