// The merge fields ("data fields") that the user interface offers for one kind of message: each
// with the name shown, a description, the text inserted into the message (the placeholder of the
// merge variable, "$(Name)") and the category it is grouped under. The kinds of message and the
// factories that build their lists are in DataFieldEnumerators.h; this is the list itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The categories by number; the numbers are what the fields hold.
enum DataFieldCategory : std::int32_t {
    categoryRecipient = 0,
    categorySubscription = 1,
    categorySender = 2,
    categoryMisc = 3,
    categoryOriginalMessage = 4,
    categoryFormParsing = 5,
};

struct DataField {
    std::string name;
    std::string description;
    std::string insertText;
    std::int32_t category = categoryRecipient;
};

// An ordered list of fields; the subclasses fill it in their constructors and nothing changes it
// afterwards.
class CDataFieldsEnumerator {
public:
    virtual ~CDataFieldsEnumerator();

    std::size_t GetCount() const { return fields_.size(); }
    // Field i, counted from 0; an index at or beyond the count throws std::out_of_range.
    const std::string& GetName(std::size_t i) const { return fields_.at(i).name; }
    const std::string& GetDescription(std::size_t i) const { return fields_.at(i).description; }
    const std::string& GetInsertText(std::size_t i) const { return fields_.at(i).insertText; }
    // "Recipient", "Subscription", "Sender", "Misc", "Original Message" or "Form/Parsing"; the
    // Internal error for a category outside them.
    std::string GetCategoryName(std::size_t i) const;

    // A field that inserts the placeholder of its name.
    void AddField(const std::string& name, const std::string& description, std::int32_t category);
    void AddField(DataField field);
    // One field per name, in order, each with "No description." and the category.
    void AddNamedFields(const std::vector<std::string>& names, std::int32_t category);
    // Copies every field of the other list, in order, to the end of this one.
    void Append(const CDataFieldsEnumerator& other);

protected:
    CDataFieldsEnumerator() = default;
    CDataFieldsEnumerator(const CDataFieldsEnumerator&) = default;
    CDataFieldsEnumerator& operator=(const CDataFieldsEnumerator&) = default;

private:
    std::vector<DataField> fields_;
};
