/*
 * Decides whether an imported cell is a bare e-mail address, giving the reason if not, and renders
 * cells as printable text.
 */
#include "importexport/ImportAddressCheck.h"

#include "utility/address/EmailAddress.h"
#include "utility/text/VariablePlaceholder.h"

#include <cstdio>

namespace Import {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr std::size_t kPrintedCellBytes = 80;

bool IsControlByte(char c)
{
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters
    // without the cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

std::string CheckImportAddress(const std::string& cell)
{
    if (cell.empty())
        return "No e-mail address";
    // Before the control character test, which would also catch line ends but with a less exact
    // reason.
    if (cell.find_first_of("\r\n") != std::string::npos)
        return "The e-mail address holds a line end";
    for (char c : cell) {
        if (IsControlByte(c))
            return "The e-mail address holds a control character";
    }
    if (cell.find(kReplacementCharacter) != std::string::npos)
        return "The e-mail address holds an unreadable character";
    if (ContainsVariablePlaceholder(cell))
        return "A merge field is no e-mail address";
    const EmailAddress address(cell);
    // The parsed address must equal the whole cell, so a name around it is refused.
    if (address.GetAddress() != cell || cell.find_first_of("<>,;()\"[] ") != std::string::npos ||
        !address.IsValid())
        return "Not an e-mail address";
    return {};
}

std::string PrintableCell(const std::string& cell)
{
    std::string printed;
    for (char c : cell) {
        // Tested before each byte: an escape begun at 79 bytes brings the text to 83, and dots
        // follow only if more input remains.
        if (printed.size() >= kPrintedCellBytes) {
            printed += "...";
            break;
        }
        if (IsControlByte(c)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
            printed += escaped;
        } else {
            printed += c;
        }
    }
    return printed;
}

} // namespace Import
