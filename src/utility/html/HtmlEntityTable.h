// The named character references of HTML with the text each stands for.
#pragma once

#include <span>
#include <string_view>

struct NamedCharacterReference {
    std::string_view name; // without the "&"; with the ";" where HTML requires it
    std::string_view text; // UTF-8
};

// Every reference, sorted by the bytes of the names.
std::span<const NamedCharacterReference> NamedCharacterReferences();
