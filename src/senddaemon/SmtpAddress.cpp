/*
 * Cuts the bare address out of an envelope text and splits a recipient list into its parts. The
 * views point into the caller's text until the result is copied into a string of its own.
 */
#include "senddaemon/SmtpAddress.h"

#include "utility/text/TokenizeString.h"

#include <algorithm>

namespace SendDaemon {

namespace {

constexpr std::size_t longestAddress = 1000;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsControl(char c)
{
    // A plain char may be signed: without the cast a UTF-8 byte such as 0xC3 would be negative and
    // pass for a control character.
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

std::string_view AngleAddress(std::string_view text, std::size_t open)
{
    std::string_view rest = text.substr(open + 1);
    // Without a ">" the find gives npos, and the address runs to the end of the text.
    return rest.substr(0, rest.find('>'));
}

std::string_view FirstWord(std::string_view text)
{
    auto start = std::find_if_not(text.begin(), text.end(), IsBlank);
    auto end = std::find_if(start, text.end(), IsBlank);
    return text.substr(static_cast<std::size_t>(start - text.begin()), static_cast<std::size_t>(end - start));
}

} // namespace

std::optional<std::string> SmtpAddressFromText(std::string_view text)
{
    if (text.size() < 3)
        return std::nullopt;
    bool quoted = false;
    std::size_t open = std::string_view::npos;
    for (std::size_t i = 0; i < text.size() && open == std::string_view::npos; ++i) {
        // In "a<b" <c@d> the first "<" lies between quotes and is passed over, which leaves c@d.
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == '<' && !quoted)
            open = i;
    }
    std::string_view address = open != std::string_view::npos ? AngleAddress(text, open) : FirstWord(text);
    address = address.substr(0, longestAddress);
    if (std::any_of(address.begin(), address.end(), IsControl))
        return std::nullopt;
    // An empty address is still a value: "MAIL FROM:<>" gives an empty string, the null sender,
    // not nullopt.
    return std::string(address);
}

std::vector<std::string> SplitSmtpRecipients(std::string_view recipients)
{
    return Utility::TokenizeString(recipients, "\r\n\t,");
}

} // namespace SendDaemon
