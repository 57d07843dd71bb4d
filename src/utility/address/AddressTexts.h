// Free functions over texts that hold one address or a list of them, as users type them and
// header fields carry them.
#pragma once

#include <string>
#include <string_view>

// The bare address of the text read as one address; "(none)" when it holds none.
std::string ExtractEmailAddress(std::string_view text);
// The display name of the text read as one address; "" when it has none.
std::string ExtractDisplayName(std::string_view text);
// A name to greet the recipient with: the display name, else the fallback, else the part of the
// bare address before its first "@" (the whole bare address when it has none).
std::string GetRecipientName(std::string_view text, std::string_view fallbackName);
// The text read as a list has at least one entry and every entry is valid.
bool IsValidEmailAddressList(std::string_view text);
// The first entry of the list in header form; "" for an empty list.
std::string GetFirstEmailAddress(std::string_view text);
