#include "utility/address/AsciiDomain.h"

#include "utility/text/AsciiCase.h"
#include "utility/text/InvisibleCharacters.h"
#include "utility/text/UnicodeCase.h"
#include "utility/text/Utf8.h"

#include <idn2.h>
#include <uninorm.h>

#include <algorithm>
#include <cstdlib>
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

// The text in NFC, so that a letter and its accent written apart are the letter written as one;
// nothing when the text cannot be normalised.
std::optional<std::string> Composed(std::string_view text)
{
    std::size_t length = 0;
    std::uint8_t* composed =
        u8_normalize(UNINORM_NFC, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                     nullptr, &length);
    if (!composed)
        return std::nullopt;
    const std::unique_ptr<std::uint8_t, void (*)(void*)> owner(composed, std::free);
    return std::string(reinterpret_cast<const char*>(composed), length);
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

// A character outside ASCII whose lower case is an ASCII letter (KELVIN SIGN for "k", "İ" for
// "i") would turn into another domain's letter: it is refused as a look-alike, as IDNA 2008
// refuses the others, rather than mapped. Empty when the text holds none.
std::string LookAlikeRefusal(std::string_view text)
{
    for (std::size_t position = 0; position < text.size();) {
        const char32_t character = ReadUtf8Char(text, position);
        const char32_t lower = LowerCaseChar(character);
        if (character >= 0x80 && lower < 0x80) {
            std::string meant;
            AppendUtf8(meant, lower);
            return "it holds " + ShownCharacter(character) + ", which looks like \"" + meant +
                   "\" but is not";
        }
    }
    return {};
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
    // NFC first: "I" with a combining dot above is "İ", a look-alike like the character itself.
    std::optional<std::string> composed;
    if (reason.empty() && !(composed = Composed(domain)))
        reason = "it cannot be put in Unicode NFC";
    if (reason.empty())
        reason = LookAlikeRefusal(domain);
    if (reason.empty())
        reason = LookAlikeRefusal(*composed);
    if (reason.empty()) {
        const std::string lowered = LowerCased(*composed);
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
