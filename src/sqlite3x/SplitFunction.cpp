/*
 * Cuts a text into tokens for SQL and hands back one of them by its number. SqlSplitFunction reads
 * the three arguments as views into SQLite's own memory, FindToken walks the text one character at
 * a time, and IsSeparator compares whole characters, so a multi-byte separator never matches on
 * one of its bytes alone. Nothing is copied until the result is handed to SQLite.
 */
#include "sqlite3x/SplitFunction.h"

#include <sqlite3.h>

#include <cstddef>
#include <string_view>

namespace sqlite3x {

namespace {

// The byte length of the UTF-8 character that starts at `position`; 1 for a stray byte.
std::size_t CharacterLength(std::string_view text, std::size_t position)
{
    auto lead = static_cast<unsigned char>(text[position]);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // A character cut off by the end counts as one byte, so the callers' positions never step past
    // the text.
    if (position + length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[position + i]) & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

bool IsSeparator(std::string_view character, std::string_view separators)
{
    for (std::size_t position = 0; position < separators.size();) {
        std::size_t length = CharacterLength(separators, position);
        if (separators.substr(position, length) == character)
            return true;
        position += length;
    }
    return false;
}

// Token `wanted` of the text, or an empty view when there are not that many.
std::string_view FindToken(std::string_view text, std::string_view separators, int wanted)
{
    int index = 0;
    std::size_t tokenStart = 0;
    // Runs one step beyond the last byte, so that the end closes the last token as a separator
    // would. For "a,b" cut at "," with wanted 1, position 1 closes "a" and raises index to 1, and
    // position 3, the end, returns "b".
    for (std::size_t position = 0; position <= text.size();) {
        std::size_t length = position < text.size() ? CharacterLength(text, position) : 0;
        bool atEnd = position == text.size();
        if (atEnd || IsSeparator(text.substr(position, length), separators)) {
            if (position > tokenStart) {
                if (index == wanted)
                    return text.substr(tokenStart, position - tokenStart);
                ++index;
            }
            if (atEnd)
                break;
            tokenStart = position + length;
        }
        position += length;
    }
    return {};
}

std::string_view TextArgument(sqlite3_value* value)
{
    // The text is asked for before its byte count, since this call may convert the value and so
    // change its length.
    auto text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (!text)
        return {};
    return {text, static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

} // namespace

void SqlSplitFunction(sqlite3_context* context, int argumentCount, sqlite3_value** arguments)
{
    if (argumentCount != 3)
        return; // registered for three arguments only; anything else stays NULL
    std::string_view text = TextArgument(arguments[0]);
    std::string_view separators = TextArgument(arguments[1]);
    int wanted = sqlite3_value_int(arguments[2]);
    std::string_view token = wanted < 0 ? std::string_view() : FindToken(text, separators, wanted);
    // A null pointer would make the result NULL, hence the "" for a missing token. SQLite must
    // copy, as the view points into an argument.
    sqlite3_result_text64(context, token.data() ? token.data() : "", token.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

} // namespace sqlite3x
