// ParseFieldRule: one extraction of a mail rule, as the rules engine applies it and the list
// store keeps it: the field (merge variable or member field) that receives the value, the regular
// expression searched for in the message, the format that builds the value from the match ("$1"
// is the first group) and the value used when nothing is found. A rule holds an ordered list.
#pragma once

#include <string>

struct ParseFieldRule {
    std::string targetField;
    std::string regex;
    std::string format;
    std::string defaultValue;

    bool operator==(const ParseFieldRule&) const = default;
};
