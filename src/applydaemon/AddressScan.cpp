/*
 * Picks e-mail addresses out of free text by starting at each "@" and widening to both sides, then
 * trimming punctuation and testing the domain. The character tests cover ASCII only and do not
 * depend on the locale. A separate function finds the mail address inside an X.400 address, and
 * SameAddress is the comparison that keeps duplicates out of the results.
 */
#include "applydaemon/AddressScan.h"

#include "utility/text/AsciiCase.h"

#include <algorithm>

namespace ApplyDaemon {

namespace {

bool IsAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsLocalChar(char c)
{
    return IsAlnum(c) || std::string_view("._%+-'=!#$&*/?^`{|}~").find(c) != std::string_view::npos;
}

bool IsDomainChar(char c)
{
    return IsAlnum(c) || c == '.' || c == '-';
}

// The domain has two labels or more, none empty, and ends in a label of letters only. A
// one-letter last label is no top-level domain anyone has, but anonymised notices write "a@b.c"
// for a real recipient, and nothing else in a notice looks like that.
bool IsPlausibleDomain(std::string_view domain)
{
    std::size_t lastDot = domain.rfind('.');
    // At least one character must follow the last dot: "a." has its dot at 1 and size 2, and 1 + 2
    // > 2 refuses it.
    if (lastDot == std::string_view::npos || lastDot + 2 > domain.size())
        return false;
    if (domain.find("..") != std::string_view::npos || domain.front() == '.' ||
        domain.front() == '-')
        return false;
    return std::all_of(domain.begin() + lastDot + 1, domain.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

} // namespace

std::vector<std::string> FindAddressesInText(std::string_view text)
{
    std::vector<std::string> found;
    std::size_t at = text.find('@');
    while (at != std::string_view::npos) {
        std::size_t start = at;
        while (start > 0 && IsLocalChar(text[start - 1]))
            --start;
        // Both characters are allowed inside a local part, so the walk to the left takes in an
        // opening quote or dot too.
        while (start < at && (text[start] == '.' || text[start] == '\''))
            ++start;
        std::size_t end = at + 1;
        while (end < text.size() && IsDomainChar(text[end]))
            ++end;
        while (end > at + 1 && (text[end - 1] == '.' || text[end - 1] == '-'))
            --end;
        std::string_view domain = text.substr(at + 1, end - at - 1);
        if (start < at && IsPlausibleDomain(domain)) {
            std::string address(text.substr(start, end - start));
            bool known = std::any_of(found.begin(), found.end(), [&](const std::string& other) {
                return SameAddress(other, address);
            });
            if (!known)
                found.push_back(std::move(address));
        }
        at = text.find('@', std::max(end, at + 1));
    }
    return found;
}

std::string_view MailAttributeOfX400(std::string_view text)
{
    // An attribute opens it: "c=US;", "/C=US/", "dda:SMTP=".
    std::size_t name = text.starts_with('/') ? 1 : 0;
    std::size_t equals = text.find('=', name);
    // The first key may have at most 8 characters, which "dda:SMTP" just fills.
    if (equals == std::string_view::npos || equals == name || equals > name + 8 ||
        !std::all_of(text.begin() + name, text.begin() + equals,
                     [](char c) { return IsAlnum(c) || c == ':' || c == '-'; }))
        return {};
    // Only the first line is searched, but the result runs on to the end of the text. Lowering
    // ASCII letters keeps the length, so positions in lower also hold in text.
    std::string lower = ToLowerAscii(text.substr(0, text.find_first_of("\r\n")));
    for (std::string_view attribute : {"smtp=", "rfc-822=", "rfc822="}) {
        std::size_t at = lower.find(attribute);
        // The attribute must not be the tail of a longer word, as in "xsmtp=".
        if (at != std::string::npos && (at == 0 || !IsAlnum(lower[at - 1])))
            return text.substr(at + attribute.size());
    }
    return {};
}

bool SameAddress(std::string_view left, std::string_view right)
{
    return left.size() == right.size() && ToLowerAscii(left) == ToLowerAscii(right);
}

} // namespace ApplyDaemon
