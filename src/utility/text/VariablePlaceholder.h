// The merge-field placeholder test used by address parsing: whether a text holds a placeholder
// such as "$(Email)". The delimiters are process-wide and set once at start-up.
#pragma once

#include <string>
#include <string_view>
#include <utility>

// Sets the opening and closing delimiters (the engine sets "$(" and ")").
void SetVariablePlaceholderDelimiters(std::string opener, std::string closer);

// The delimiters as set; both empty before SetVariablePlaceholderDelimiters.
std::pair<std::string, std::string> GetVariablePlaceholderDelimiters();

// True when the text holds the opener and the first closer of the whole text stands after the
// first opener (the name between may be empty). False while no opener is set.
bool ContainsVariablePlaceholder(std::string_view text);
