// Text made safe to stand in HTML, as element content or inside a double-quoted attribute.
#pragma once

#include <string>
#include <string_view>

// "&", "<", ">" and '"' become their entities; every other byte stays as it is.
std::string EscapeHtml(std::string_view text);

// The same escaping appended to `out`, for writers of much text. Element content may leave the
// double quote as it is (`escapeQuote` false).
void AppendEscapedHtml(std::string& out, std::string_view text, bool escapeQuote = true);
