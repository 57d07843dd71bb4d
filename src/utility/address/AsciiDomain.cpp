#include "utility/address/AsciiDomain.h"

#include "utility/text/AsciiCase.h"
#include "utility/text/InvisibleCharacters.h"
#include "utility/text/UnicodeCase.h"
#include "utility/text/Utf8.h"

#include <idn2.h>

#include <algorithm>
#include <memory>

namespace {

constexpr std::string_view kALabelPrefix = "xn--";

bool HasALabel(std::string_view domain)
{
    for (std::size_t start = 0; start <= domain.size();) {
        std::size_t dot = std::min(domain.find('.', start), domain.size());
        if (StartsWithNoCase(domain.substr(start, dot - start), kALabelPrefix))
            return true;
        start = dot + 1;
    }
    return false;
}

// Case is no part of a domain, but IDNA 2008 takes lower case only: "Bücher.example" is meant
// as "bücher.example".
std::string LowerCased(std::string_view text)
{
    std::string lowered;
    lowered.reserve(text.size());
    for (std::size_t position = 0; position < text.size();)
        AppendUtf8(lowered, LowerCaseChar(ReadUtf8Char(text, position)));
    return lowered;
}

// The character as a message shows it: "ö" (U+00F6), or U+00A0 alone when it cannot be seen.
std::string ShownCharacter(char32_t character)
{
    if (ClassifyInvisible(character) != InvisibleKind::None)
        return CodePointName(character);
    std::string shown = "\"";
    AppendUtf8(shown, character);
    return shown + "\" (" + CodePointName(character) + ")";
}

} // namespace

std::optional<std::string> ToAsciiDomain(std::string_view domain, std::string* refusal)
{
    if (IsAsciiText(domain) && !HasALabel(domain))
        return std::string(domain);
    std::string reason;
    if (!IsValidUtf8(domain))
        reason = "it is not UTF-8 text";
    else if (domain.find('\0') != std::string_view::npos)
        reason = "it holds a control character";
    if (reason.empty()) {
        const std::string lowered = LowerCased(domain);
        std::uint8_t* converted = nullptr;
        const int code = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(lowered.c_str()),
                                        &converted, IDN2_NO_TR46 | IDN2_NFC_INPUT);
        const std::unique_ptr<std::uint8_t, void (*)(void*)> owner(converted, idn2_free);
        if (code == IDN2_OK)
            return std::string(reinterpret_cast<const char*>(converted));
        reason = idn2_strerror(code);
    }
    if (refusal)
        *refusal = std::move(reason);
    return std::nullopt;
}

std::string NonAsciiLocalPartRefusal(std::string_view localPart)
{
    if (IsAsciiText(localPart))
        return {};
    for (std::size_t position = 0; position < localPart.size();) {
        const char32_t character = ReadUtf8Char(localPart, position);
        if (character >= 0x80)
            return "The part before the \"@\" holds " + ShownCharacter(character) +
                   ", which cannot be sent: only ASCII characters may stand before the \"@\"";
    }
    return {};
}

std::optional<std::string> OtherFormOfAddress(std::string_view address)
{
    const std::size_t at = address.rfind('@');
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view domain = address.substr(at + 1);
    std::optional<std::string> other;
    if (!IsAsciiText(domain)) {
        other = ToAsciiDomain(domain);
    } else if (HasALabel(domain)) {
        char* decoded = nullptr;
        const std::string ascii(domain);
        if (idn2_to_unicode_8z8z(ascii.c_str(), &decoded, 0) == IDN2_OK)
            other = decoded;
        idn2_free(decoded);
    }
    if (!other || *other == domain)
        return std::nullopt;
    return std::string(address.substr(0, at + 1)) + *other;
}

std::optional<std::string> ToAsciiAddress(std::string_view address, std::string* refusal)
{
    if (IsAsciiText(address))
        return std::string(address);
    std::string reason;
    const std::size_t at = address.rfind('@');
    const std::string_view local = address.substr(0, at);
    if (!IsValidUtf8(address)) {
        reason = "The e-mail address holds an unreadable character";
    } else if (reason = NonAsciiLocalPartRefusal(local); reason.empty()) {
        std::string domainRefusal;
        if (std::optional<std::string> domain =
                ToAsciiDomain(address.substr(at + 1), &domainRefusal))
            return std::string(local) + "@" + *domain;
        reason = "The domain after the \"@\" is not valid: " + domainRefusal;
    }
    if (refusal)
        *refusal = std::move(reason);
    return std::nullopt;
}
