// The whole numbers a box or a setting takes, and the reading of what a person typed or a file
// holds: the number as written or nothing. A number is never cut to fit, wrapped past 2^31 or
// read from its first digits, so no value other than the one written is ever stored or used.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct NumberRange {
    int lowest;
    int highest;

    // The number the text gives when it lies within the range: an optional sign and decimal
    // digits, blanks around them allowed. Nothing for an empty text, letters, a fraction or a
    // number outside the range however many digits it has.
    std::optional<int> Read(std::string_view text) const;
    // "<what> must be a whole number from <lowest> to <highest>."
    std::string Refusal(std::string_view what) const;
};
