#include "importexport/ColumnGuess.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace Import {

namespace {

// Lower case without spaces, hyphens, underscores and dots: "E-Mail Address" → "emailaddress".
std::string FoldColumnName(const std::string& name)
{
    std::string folded;
    for (unsigned char c : name)
        if (!std::isspace(c) && c != '-' && c != '_' && c != '.')
            folded += char(std::tolower(c));
    return folded;
}

// The member fields under the names people give their columns.
const std::map<std::string, std::string>& ColumnAliases()
{
    static const std::map<std::string, std::string> aliases = {
        {"email", "Email"},          {"emailaddress", "Email"},  {"mail", "Email"},
        {"name", "Full-Name"},       {"fullname", "Full-Name"},  {"firstname", "First-Name"},
        {"first", "First-Name"},     {"givenname", "First-Name"}, {"forename", "First-Name"},
        {"lastname", "Last-Name"},   {"last", "Last-Name"},      {"surname", "Last-Name"},
        {"familyname", "Last-Name"},
    };
    return aliases;
}

} // namespace

std::map<std::string, std::string> GuessColumnMapping(const std::vector<std::string>& columnNames,
                                                      const std::vector<std::string>& targetFields)
{
    std::map<std::string, std::string> byFoldedName = ColumnAliases();
    // A target's own name (a custom field's too) wins over an alias of the same spelling.
    for (const std::string& target : targetFields)
        byFoldedName[FoldColumnName(target)] = target;
    std::map<std::string, std::string> mapping;
    std::set<std::string> taken;
    for (const std::string& column : columnNames) {
        const auto found = byFoldedName.find(FoldColumnName(column));
        if (found == byFoldedName.end() || taken.count(found->second) ||
            std::find(targetFields.begin(), targetFields.end(), found->second) == targetFields.end())
            continue;
        mapping[column] = found->second;
        taken.insert(found->second);
    }
    return mapping;
}

} // namespace Import
