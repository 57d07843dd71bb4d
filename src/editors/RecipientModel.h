// What the Recipients dialog of a broadcast shows and changes, in the dialog's own terms: mailing
// lists by name and member filter rows as three texts. The broadcast editor's implementation is
// BroadcastTargetRecipientModel.
#pragma once

#include <string>
#include <vector>

// One member filter row of the dialog: field name, operator name and value.
struct FilterRow {
    std::string field;
    std::string comparison;
    std::string value;

    bool operator==(const FilterRow& other) const = default;
};

// The field entry of a row that sets no condition.
inline constexpr const char* kNoFilterField = "No filter";

class IRecipientModel {
public:
    virtual ~IRecipientModel() = default;
    // Every list that may be chosen, in store order.
    virtual std::vector<std::string> GetMailingLists() = 0;
    virtual std::vector<std::string> GetSelectedMailingLists() = 0;
    // Names that name no list are skipped.
    virtual void SetSelectedMailingLists(const std::vector<std::string>& names) = 0;
    virtual std::vector<FilterRow> GetFilters() = 0;
    // Rows whose field is kNoFilterField are skipped.
    virtual void SetFilters(const std::vector<FilterRow>& rows) = 0;
    // kNoFilterField first.
    virtual std::vector<std::string> GetFilterFields() = 0;
    virtual std::vector<std::string> GetFilterOperators() = 0;
};
