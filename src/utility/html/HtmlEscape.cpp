/*
 * Escapes text by searching for the next special byte, copying the run before it and appending the
 * entity.
 */
#include "utility/html/HtmlEscape.h"

std::string EscapeHtml(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    // The default argument applies, so double quotes are escaped too.
    AppendEscapedHtml(escaped, text);
    return escaped;
}

// Runs of plain bytes are copied whole: reports write millions of cells through here.
void AppendEscapedHtml(std::string& out, std::string_view text, bool escapeQuote)
{
    const std::string_view special = escapeQuote ? std::string_view("&<>\"") : "&<>";
    for (;;) {
        const std::size_t next = text.find_first_of(special);
        if (next == std::string_view::npos) {
            out.append(text);
            return;
        }
        out.append(text.substr(0, next));
        switch (text[next]) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            // Only the double quote gets here, and only when escapeQuote put it into the search
            // set.
            out += "&quot;";
        }
        text.remove_prefix(next + 1);
    }
}
