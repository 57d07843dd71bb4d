// What names one setting: where it lives and what a read gives when it is absent. Descriptors are
// constants (SettingDescriptors.h) or, for keys computed at run time, short-lived values whose
// texts the caller keeps alive for the call.
#pragma once

#include "utility/text/NumberRange.h"

#include <cstdint>
#include <limits>
#include <string_view>

struct SettingDescriptor {
    std::string_view section;     // INI section, or registry key below the program's key
    std::string_view key;         // INI key, or registry value name
    std::string_view defaultText; // the text read's default; empty for number settings
    std::int32_t defaultNumber;   // the number read's default; 0 for text settings
    bool storedInRegistry;        // false: "Zoba.cfg"; true: the registry stand-in
    // The numbers the setting takes; a stored number outside them reads as the default.
    NumberRange numbers = {std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max()};
};
