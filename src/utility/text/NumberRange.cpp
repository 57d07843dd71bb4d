/*
 * Reads a whole number strictly, so that the entire trimmed text must parse and lie in the range,
 * and words the refusal for that same range.
 */
#include "utility/text/NumberRange.h"

#include "utility/text/TrimText.h"

#include <charconv>
#include <cstdint>

std::optional<int> NumberRange::Read(std::string_view text) const
{
    std::string_view digits = TrimWhiteSpace(text);
    // from_chars takes a minus but no plus.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-')
        digits.remove_prefix(1);
    // With 64 bits 3000000000 still parses and then fails the range test; a number too long even
    // for this comes back as an error.
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || number < lowest ||
        number > highest)
        return std::nullopt;
    return static_cast<int>(number);
}

std::string NumberRange::Refusal(std::string_view what) const
{
    return std::string(what) + " must be a whole number from " + std::to_string(lowest) + " to " +
           std::to_string(highest) + ".";
}
