/*
 * Checks custom field names and builds and recognises their column names.
 */
#include "memberdaemon/CustomFieldNames.h"

#include <boost/regex.hpp>

namespace MemberDaemon {

bool IsValidCustomFieldName(const std::string& name)
{
    // A hyphen passes unless another follows: "a-b" is valid, "a--b" is not. Compiled once, on
    // first use.
    static const boost::regex validName("^(([^-`]|(-(?!-)))+)$");
    return boost::regex_match(name, validName);
}

std::string CustomFieldColumn(std::string_view name)
{
    std::string column(kCustomFieldPrefix);
    column += name;
    return column;
}

bool IsCustomFieldColumn(std::string_view column)
{
    return column.starts_with(kCustomFieldPrefix);
}

} // namespace MemberDaemon
