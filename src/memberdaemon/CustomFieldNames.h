// Custom fields are columns of the members table named "_cust_" + the field's name. A valid name
// has at least one character, no backtick and no two hyphens in a row; blanks and every other
// character are allowed.
#pragma once

#include <string>
#include <string_view>

namespace MemberDaemon {

inline constexpr std::string_view kCustomFieldPrefix = "_cust_";

bool IsValidCustomFieldName(const std::string& name);
// "_cust_" + name.
std::string CustomFieldColumn(std::string_view name);
// Whether a column holds a custom field (prefix matched with case).
bool IsCustomFieldColumn(std::string_view column);

} // namespace MemberDaemon
