#include "utility/address/AddressCheck.h"

#include "utility/address/AsciiDomain.h"
#include "utility/text/InvisibleCharacters.h"
#include "utility/text/PrintableText.h"
#include "utility/text/Utf8.h"
#include "utility/text/VariablePlaceholder.h"

#include <cstddef>

namespace {

constexpr std::size_t kLongestAddress = 254;
constexpr std::size_t kLongestLocalPart = 64;
constexpr std::size_t kLongestLabel = 63;
// Signs of a name beside the address, of several addresses, or of quoting.
constexpr std::string_view kNotInABareAddress = " <>,;:()\"[]\\";
constexpr std::string_view kLocalPartSigns = "!#$%&'*+-/=?^_`{|}~";
constexpr std::size_t kShownAddressBytes = 80;
// Characters that look like "@" and are not: FULLWIDTH and SMALL COMMERCIAL AT.
constexpr char32_t kAtLookAlikes[] = {0xFF20, 0xFE6B};

bool IsControlByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

bool IsLetterOrDigitByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsLocalPartCharacter(char c)
{
    return IsLetterOrDigitByte(c) || kLocalPartSigns.find(c) != std::string_view::npos;
}

// Dot-separated words of the allowed characters: no dot first, last or twice in a row.
bool IsDotAtom(std::string_view local)
{
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos)
        return false;
    for (char c : local) {
        if (c != '.' && !IsLocalPartCharacter(c))
            return false;
    }
    return true;
}

bool IsLabel(std::string_view label)
{
    if (label.empty() || label.size() > kLongestLabel || label.front() == '-' ||
        label.back() == '-')
        return false;
    for (char c : label) {
        if (!IsLetterOrDigitByte(c) && c != '-')
            return false;
    }
    return true;
}

// Two labels or more, each valid; the domain in its ASCII form.
bool IsDomain(std::string_view domain)
{
    if (domain.find('.') == std::string_view::npos)
        return false;
    for (std::size_t start = 0;;) {
        const std::size_t dot = domain.find('.', start);
        if (!IsLabel(domain.substr(start, dot == std::string_view::npos ? dot : dot - start)))
            return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

// Why a character outside ASCII may stand in no address; empty when it may stand in a domain.
std::string CheckCharacter(char32_t character)
{
    const std::string name = " (" + CodePointName(character) + ")";
    switch (ClassifyInvisible(character)) {
    case InvisibleKind::Control:
        return "The e-mail address holds a control character" + name;
    case InvisibleKind::Separator:
        return "The e-mail address holds a space or line separator" + name;
    case InvisibleKind::Direction:
        return "The e-mail address holds a character that changes the direction of text" + name;
    case InvisibleKind::Format:
        return "The e-mail address holds an invisible formatting character" + name;
    case InvisibleKind::None:
        break;
    }
    for (char32_t lookAlike : kAtLookAlikes) {
        if (character == lookAlike) {
            std::string shown;
            AppendUtf8(shown, character);
            return "The e-mail address holds \"" + shown + "\"" + name +
                   ", which looks like \"@\" but is not";
        }
    }
    return {};
}

// What the text holds that no address may, whatever its form. The characters the shown text
// cannot show (all but the ASCII controls, which it escapes) are named by their code point.
std::string CheckCharacters(std::string_view text)
{
    if (text.find_first_of("\r\n") != std::string_view::npos)
        return "The e-mail address holds a line end";
    for (char c : text) {
        if (IsControlByte(c))
            return "The e-mail address holds a control character";
    }
    if (!IsValidUtf8(text) || text.find(kReplacementCharUtf8) != std::string_view::npos)
        return "The e-mail address holds an unreadable character";
    for (std::size_t position = 0; position < text.size();) {
        if (static_cast<unsigned char>(text[position]) < 0x80) {
            ++position;
        } else if (std::string refusal = CheckCharacter(ReadUtf8Char(text, position));
                   !refusal.empty()) {
            return refusal;
        }
    }
    if (ContainsVariablePlaceholder(text))
        return "A merge field is no e-mail address";
    return {};
}

} // namespace

std::string CheckEmailAddress(std::string_view address)
{
    if (address.empty())
        return "No e-mail address";
    if (std::string refusal = CheckCharacters(address); !refusal.empty())
        return refusal;
    if (address.find_first_of(kNotInABareAddress) != std::string_view::npos)
        return "Not an e-mail address";
    const std::size_t at = address.find('@');
    if (at == std::string_view::npos)
        return "Not an e-mail address";
    if (address.find('@', at + 1) != std::string_view::npos)
        return "The e-mail address holds more than one \"@\"";
    const std::string_view local = address.substr(0, at);
    if (local.empty())
        return "The e-mail address has nothing before the \"@\"";
    if (std::string refusal = NonAsciiLocalPartRefusal(local); !refusal.empty())
        return refusal;
    const std::string_view domain = address.substr(at + 1);
    std::string idnaRefusal;
    const std::optional<std::string> asciiDomain = ToAsciiDomain(domain, &idnaRefusal);
    if (!asciiDomain)
        return "The domain after the \"@\" is not valid: " + idnaRefusal;
    // Lengths are counted in the form that is sent, ASCII throughout: a character is a byte.
    if (local.size() + 1 + asciiDomain->size() > kLongestAddress)
        return "The e-mail address is longer than " + std::to_string(kLongestAddress) +
               " characters" + (IsAsciiText(domain) ? "" : " once its domain is written in ASCII");
    if (local.size() > kLongestLocalPart)
        return "The part before the \"@\" is longer than " + std::to_string(kLongestLocalPart) +
               " characters";
    if (!IsDotAtom(local))
        return "The part before the \"@\" is not valid";
    if (!IsDomain(*asciiDomain))
        return "The domain after the \"@\" is not valid";
    return {};
}

std::string DescribeInvalidEmailAddress(std::string_view address)
{
    const std::string refusal = CheckEmailAddress(address);
    if (refusal.empty())
        return refusal;
    return refusal + ": \"" + PrintableLine(address, kShownAddressBytes) + "\"";
}
