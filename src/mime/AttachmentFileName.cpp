#include "mime/AttachmentFileName.h"

#include "mime/FileMimeType.h"
#include "mime/HeaderParameters.h"
#include "mime/TransferEncodings.h"
#include "utility/text/Charsets.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace {

// The longest piece of a name put into one B word: 42 bytes make 56 Base64 characters, so the
// word (68 characters) stays within a 76-character line also after the fold's blank and
// ` name="`.
constexpr std::size_t kWordBytes = 42;

// The name as UTF-8 without control characters.
std::string CleanFileName(std::string_view fileName)
{
    std::string text = UndeclaredTextToUtf8(fileName);
    std::erase_if(text, [](char character) {
        auto c = static_cast<unsigned char>(character);
        return c < 0x20 || c == 0x7F;
    });
    return text;
}

bool IsPrintableAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char character) {
        auto c = static_cast<unsigned char>(character);
        return c >= 0x20 && c < 0x7F;
    });
}

bool IsUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The text as B words of whole characters, joined by an LF and a blank.
std::string EncodeAsWords(std::string_view text)
{
    std::string words;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = std::min(start + kWordBytes, text.size());
        while (end < text.size() && end > start + 1 && IsUtf8Continuation(text[end]))
            --end;
        std::string_view piece = text.substr(start, end - start);
        if (!words.empty())
            words += "\n ";
        words += "=?utf-8?B?";
        Base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()),
                     words);
        words += "?=";
        start = end;
    }
    return words;
}

} // namespace

std::string AttachmentContentType(std::string_view fileName)
{
    std::string name = CleanFileName(fileName);
    std::string quoted = QuoteParameterValue(name);
    std::string type = MimeTypeForFileName(name);
    if (IsPrintableAscii(name))
        return type + "; name=" + quoted;
    // The escapes go inside the words, so the name reads back whole once the words are decoded.
    std::string_view escaped = std::string_view(quoted).substr(1, quoted.size() - 2);
    return type + "; name=\"" + EncodeAsWords(escaped) + "\"";
}

std::string AttachmentDisposition(std::string_view fileName)
{
    std::string name = CleanFileName(fileName);
    if (IsPrintableAscii(name))
        return "attachment; filename=" + QuoteParameterValue(name);
    return "attachment; " + EncodeExtendedParameter("filename", name);
}
