// The first mapping of an import file whose first row names its columns: a column named like a
// target field ("Email", "E-mail", "e_mail address", "Name", "First name", "Surname", ...) is
// mapped to it, in any case and with any spaces, hyphens, underscores or dots, so that the common
// files import without a click. Each target takes the first column that names it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace Import {

// Column name → target field, for the columns whose names say their field; the others unmapped.
std::map<std::string, std::string> GuessColumnMapping(const std::vector<std::string>& columnNames,
                                                      const std::vector<std::string>& targetFields);

} // namespace Import
