// The guard of CSV cells against spreadsheet formulas, in both directions: the subscriber export
// puts "'" before a cell that a spreadsheet would run as a formula (one that begins with "=",
// "+", "-", "@", tab or CR), and the program's own import takes it off again, so that an export
// read back gives the same values.
//
// The import takes one "'" off a cell of one or more "'" followed by such a character or a line
// feed (the import reads a guarded cell's CR as a line end, which it keeps as a line feed). So
// that a cell which began that way before the export comes back whole, the export guards it too.
#pragma once

#include <string>
#include <string_view>

// The export puts "'" before the cell.
bool NeedsFormulaGuard(std::string_view cell);
// The import takes the export's "'" off the cell.
void RemoveFormulaGuard(std::string& cell);
