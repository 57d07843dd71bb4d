/*
 * Marks a failure text with a fixed prefix and recognises it by that prefix alone, case and spaces
 * included.
 */
#include "utility/net/PermanentFailure.h"

namespace {

constexpr std::string_view kForGood = "Failed for good: ";

} // namespace

std::string FailedForGood(std::string_view reason)
{
    if (IsFailedForGood(reason))
        return std::string(reason);
    return std::string(kForGood) + std::string(reason);
}

bool IsFailedForGood(std::string_view error)
{
    return error.starts_with(kForGood);
}
