/*
 * Reduces the revision text to a plain build number and joins it with the product constants.
 */
#include "engine/VersionText.h"

#include <cstddef>

std::string BuildNumberFromRevision(std::string_view revision)
{
    // Of "4120:2324M" this leaves "2324M", and the digit count below stops at the "M".
    std::size_t colon = revision.find(':');
    if (colon != std::string_view::npos)
        revision.remove_prefix(colon + 1);
    std::size_t digits = 0;
    while (digits < revision.size() && revision[digits] >= '0' && revision[digits] <= '9')
        ++digits;
    if (digits == 0)
        return "no_build_number";
    std::string_view number = revision.substr(0, digits);
    // "0042" becomes "42"; a number of zeros alone has no such position and becomes "0".
    std::size_t firstNonZero = number.find_first_not_of('0');
    return firstNonZero == std::string_view::npos ? "0" : std::string(number.substr(firstNonZero));
}

std::string GetBuildNumber()
{
    return BuildNumberFromRevision(kProductRevision);
}

std::string FormatVersionText()
{
    return std::string(kProductName) + " " + kProductVersion + "." + GetBuildNumber() + " " +
           kProductEdition;
}
