#include "mime/PictureContent.h"

#include "utility/text/AsciiCase.h"
#include "utility/text/Utf8.h"

#include <algorithm>
#include <cstdint>

namespace {

struct PictureSignature {
    std::string_view prefix;
    std::string_view type;
};

// Signatures long enough that no text (and no key or other secret written as text) begins
// with them: each starts with a byte outside printable ASCII or is a fixed binary header.
constexpr PictureSignature kPictureSignatures[] = {
    {"\x89PNG", "image/png"},
    {"GIF87a", "image/gif"},
    {"GIF89a", "image/gif"},
    {"\xFF\xD8\xFF", "image/jpeg"},
};

std::uint32_t LittleEndianAt(std::string_view bytes, std::size_t at, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t index = width; index-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + index]);
    return value;
}

bool IsWebP(std::string_view head)
{
    return head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP";
}

// "BM" alone starts many texts; the size of the header that follows it is one of a few values.
bool IsBmp(std::string_view head)
{
    if (head.size() < 18 || !head.starts_with("BM"))
        return false;
    constexpr std::uint32_t kInfoHeaderSizes[] = {12, 40, 52, 56, 64, 108, 124};
    const std::uint32_t infoSize = LittleEndianAt(head, 14, 4);
    return std::find(std::begin(kInfoHeaderSizes), std::end(kInfoHeaderSizes), infoSize) !=
           std::end(kInfoHeaderSizes);
}

// Reserved 0, type 1 (icon), at least one image.
bool IsIco(std::string_view head)
{
    return head.size() >= 6 && LittleEndianAt(head, 0, 2) == 0 && LittleEndianAt(head, 2, 2) == 1 &&
           LittleEndianAt(head, 4, 2) > 0;
}

// A head cut inside a multi-byte character ends at its last ASCII byte, so that the check of
// the text sees only whole characters.
std::string_view WholeCharacters(std::string_view head)
{
    std::size_t end = head.size();
    while (end > 0 && static_cast<unsigned char>(head[end - 1]) >= 0x80)
        --end;
    return head.substr(0, end);
}

// Text that opens an <svg> element before its head ends; what comes before it (an XML
// declaration, comments, a doctype) is markup as well, so the text starts with '<'.
bool IsSvg(std::string_view head, bool truncated)
{
    std::string_view text = truncated ? WholeCharacters(head) : head;
    if (!IsTextContent(text))
        return false;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] == '<' &&
           ToLowerAscii(text).find("<svg") != std::string::npos;
}

} // namespace

std::optional<std::string> PictureMimeTypeOfContent(std::string_view head, bool truncated)
{
    for (const PictureSignature& signature : kPictureSignatures) {
        if (head.starts_with(signature.prefix))
            return std::string(signature.type);
    }
    if (IsWebP(head))
        return "image/webp";
    if (IsBmp(head))
        return "image/bmp";
    if (IsIco(head))
        return "image/x-icon";
    if (IsSvg(head, truncated))
        return "image/svg+xml";
    return std::nullopt;
}

bool IsTextContent(std::string_view bytes)
{
    return bytes.find('\0') == std::string_view::npos && IsValidUtf8(bytes);
}
