#include "utility/text/CsvFormulaGuard.h"

namespace {

bool StartsWithOneOf(std::string_view cell, std::string_view characters)
{
    return !cell.empty() && characters.find(cell.front()) != std::string_view::npos;
}

// A spreadsheet runs a cell as a formula when it begins with one of these.
constexpr std::string_view kFormulaStarts = "=+-@\t\r";
// What follows the export's "'" once the import read it.
constexpr std::string_view kGuardedStarts = "=+-@\t\r\n";

// After its leading "'"s, the cell begins like a guarded one.
bool IsApostrophesBeforeGuardedStart(std::string_view cell)
{
    const std::size_t apostrophes = cell.find_first_not_of('\'');
    return apostrophes != 0 && apostrophes != std::string_view::npos &&
           StartsWithOneOf(cell.substr(apostrophes), kGuardedStarts);
}

} // namespace

bool NeedsFormulaGuard(std::string_view cell)
{
    return StartsWithOneOf(cell, kFormulaStarts) || IsApostrophesBeforeGuardedStart(cell);
}

void RemoveFormulaGuard(std::string& cell)
{
    if (IsApostrophesBeforeGuardedStart(cell))
        cell.erase(0, 1);
}
