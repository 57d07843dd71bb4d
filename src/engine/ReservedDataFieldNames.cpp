/*
 * Tests a name against a fixed list by lowering the ASCII letters of both sides and comparing them
 * whole: "reply-TO" matches "Reply-To", "Reply To" does not.
 */
#include "engine/ReservedDataFieldNames.h"

#include "utility/text/AsciiCase.h"

#include <algorithm>
#include <array>

namespace {

// Keep the size equal to the number of names: too small fails to compile, too large leaves empty
// views at the end that make the empty name reserved.
constexpr std::array<std::string_view, 32> kReservedNames{
    "From",
    "To",
    "Reply-To",
    "Subject",
    "CC",
    "From-Name",
    "From-First-Name",
    "From-Middle-Name",
    "From-Last-Name",
    "From-Email",
    "To-Name",
    "To-First-Name",
    "To-Middle-Name",
    "To-Last-Name",
    "To-Email",
    "List-Name",
    "List-Usage",
    "Original-Header",
    "Original-To",
    "Original-From",
    "Original-Subject",
    "Original-Date",
    "Original-From-Name",
    "Original-From-First-Name",
    "Original-From-Middle-Name",
    "Original-From-Last-Name",
    "Original-From-Email",
    "Original-Body",
    "Email",
    "Full-Name",
    "First-Name",
    "Last-Name",
};

} // namespace

bool IsReservedDataFieldName(std::string_view name)
{
    const std::string lower = ToLowerAscii(name);
    return std::any_of(
        kReservedNames.begin(), kReservedNames.end(),
        [&lower](std::string_view reserved) { return ToLowerAscii(reserved) == lower; });
}
