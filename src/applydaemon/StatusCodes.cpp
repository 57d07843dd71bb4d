/*
 * Scans report text for enhanced status codes and SMTP reply codes, and combines a given status
 * with the diagnostic text. Both scans try each position in turn and accept a code only if the
 * characters on either side do not make it part of a longer token. SplitStatus and RefineStatus
 * build on these scans, so they accept the same forms.
 */
#include "applydaemon/StatusCodes.h"

#include <cstddef>

namespace ApplyDaemon {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The count of digits (at most `most`) from the position.
std::size_t DigitRun(std::string_view text, std::size_t position, std::size_t most)
{
    std::size_t count = 0;
    // The count may reach one more than `most`, which is how callers notice a run that is too
    // long: for "5501" and a limit of 3 it is 4.
    while (position + count < text.size() && IsDigit(text[position + count]) && count <= most)
        ++count;
    return count;
}

// No digit, letter or "." before the position: the code does not continue a longer token.
bool StartsToken(std::string_view text, std::size_t position)
{
    // "15.1.1" and "v5.1.1" fail at the "5", while "(5.1.1" and "#5.1.1" pass.
    if (position == 0)
        return true;
    char before = text[position - 1];
    return !IsDigit(before) && !IsLetter(before) && before != '.';
}

// The length of an enhanced status code at the position, 0 when none stands there.
std::size_t EnhancedStatusLength(std::string_view text, std::size_t position, bool failuresOnly)
{
    char c = text[position];
    if ((c != '2' || failuresOnly) && c != '4' && c != '5')
        return 0;
    if (!StartsToken(text, position))
        return 0;
    std::size_t at = position + 1;
    // Each round takes a dot and one to three digits. For "5.1.10" `at` goes from 1 to 3 to 6, so
    // the length is 6.
    for (int part = 0; part < 2; ++part) {
        if (at >= text.size() || text[at] != '.')
            return 0;
        std::size_t digits = DigitRun(text, at + 1, 3);
        if (digits == 0 || digits > 3)
            return 0;
        at += 1 + digits;
    }
    // Not the start of a longer dotted number such as an IP address.
    if (at < text.size() && (IsDigit(text[at]) || IsLetter(text[at]) ||
                             (text[at] == '.' && at + 1 < text.size() && IsDigit(text[at + 1]))))
        return 0;
    return at - position;
}

std::string FindStatus(std::string_view text, bool failuresOnly)
{
    for (std::size_t position = 0; position < text.size(); ++position) {
        if (std::size_t length = EnhancedStatusLength(text, position, failuresOnly))
            return std::string(text.substr(position, length));
    }
    return {};
}

} // namespace

std::string FindEnhancedStatus(std::string_view text)
{
    return FindStatus(text, false);
}

std::string FindFailureStatus(std::string_view text)
{
    return FindStatus(text, true);
}

int FindSmtpReplyCode(std::string_view text)
{
    // Adding 3 to the position, not subtracting it from the size, keeps texts shorter than three
    // characters from wrapping around.
    for (std::size_t position = 0; position + 3 <= text.size(); ++position) {
        char c = text[position];
        if ((c != '4' && c != '5') || !StartsToken(text, position) ||
            DigitRun(text, position, 3) != 3)
            continue;
        // "550-5.1.1" gives 550, but "550.1" and "550)" give nothing.
        std::size_t after = position + 3;
        if (after == text.size() || text[after] == ' ' || text[after] == '-' ||
            text[after] == ':' || text[after] == ',' || text[after] == '\r' ||
            text[after] == '\n')
            return (c - '0') * 100 + (text[position + 1] - '0') * 10 + (text[position + 2] - '0');
    }
    return 0;
}

std::string StatusFromReplyCode(int replyCode)
{
    if (replyCode >= 400 && replyCode < 500)
        return "4.0.0";
    if (replyCode >= 500 && replyCode < 600)
        return "5.0.0";
    return {};
}

StatusParts SplitStatus(std::string_view status)
{
    std::string found = FindEnhancedStatus(status);
    // The code must fill the whole text: "5.1.1 (unknown)" contains one and still gives -1 for
    // each part.
    if (found.empty() || found.size() != status.size())
        return {};
    StatusParts parts;
    parts.statusClass = found[0] - '0';
    // The search starts behind the first dot, at index 1. In "5.12.3" it finds index 4, giving
    // subject 12 and detail 3; at most three digits each keep stoi in range.
    std::size_t second = found.find('.', 2);
    parts.subject = std::stoi(found.substr(2, second - 2));
    parts.detail = std::stoi(found.substr(second + 1));
    return parts;
}

std::string RefineStatus(std::string_view status, std::string_view diagnostic)
{
    std::string given = FindEnhancedStatus(status);
    std::string fromDiagnostic = FindFailureStatus(diagnostic);
    if (given.empty()) {
        if (!fromDiagnostic.empty())
            return fromDiagnostic;
        return StatusFromReplyCode(FindSmtpReplyCode(diagnostic));
    }
    StatusParts parts = SplitStatus(given);
    StatusParts precise = SplitStatus(fromDiagnostic);
    bool generic = parts.subject == 0 && parts.detail == 0;
    // "5.0.0" with "550 5.1.1" in the diagnostic becomes "5.1.1", but stays as it is beside
    // "4.2.2". When the diagnostic holds no status, its class is -1 and never matches.
    if (generic && precise.statusClass == parts.statusClass &&
        (precise.subject != 0 || precise.detail != 0))
        return fromDiagnostic;
    return given;
}

} // namespace ApplyDaemon
