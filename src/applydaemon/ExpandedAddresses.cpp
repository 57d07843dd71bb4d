/*
 * Traces failed addresses in a bounce's text back to the addresses they were expanded from.
 * FindExpansions pairs each original address with the failed one above it, and the three public
 * functions pick from those pairs. Matches are found in the lower-case copy but cut from the text
 * itself, so both must have the same length and offsets. The caller's filter names originals that
 * must not be used.
 */
#include "applydaemon/ExpandedAddresses.h"

#include "applydaemon/AddressScan.h"

#include "utility/text/TrimText.h"

#include <algorithm>

namespace ApplyDaemon {

namespace {

// The order matters: pairs from the first phrase precede all pairs from the second, and look-ups
// take the first that fits.
constexpr std::string_view kExpansionWords[] = {"expanded from", "generated from"};

// How many lines above the words the failed address may stand: Sendmail puts a reason line
// between them.
constexpr int kLinesAboveExpansion = 3;

struct Expansion {
    std::string failed; // "" under a placeholder: a file, a program
    std::string original;
};

std::size_t LineStartBefore(std::string_view text, std::size_t position)
{
    // Searching from position - 1 skips a newline at position itself, which lets the caller step
    // up line by line. At 0 the subtraction would wrap and search the whole text.
    std::size_t newline = position == 0 ? std::string_view::npos : text.rfind('\n', position - 1);
    return newline == std::string_view::npos ? 0 : newline + 1;
}

// The failed address the expansion at `position` belongs to: the one that opens its line or one
// of the lines just above, within the same block of lines.
std::string FailedAddressAbove(std::string_view text, std::size_t position)
{
    std::size_t lineStart = LineStartBefore(text, position);
    std::size_t lineEnd = position;
    // Pass 0 reads only what stands before the words on their own line, then up to three lines
    // above follow. A blank line ends the search, except on pass 0, where the words may simply
    // open the line.
    for (int line = 0; line <= kLinesAboveExpansion; ++line) {
        std::string_view content = TrimWhiteSpace(text.substr(lineStart, lineEnd - lineStart));
        if (content.empty() && line > 0)
            break;
        std::string address = AddressAtStartOf(content);
        if (!address.empty())
            return address;
        if (lineStart == 0)
            break;
        // This is the index of the newline that ends the line above. The check for 0 before it
        // keeps the subtraction from wrapping.
        lineEnd = lineStart - 1;
        lineStart = LineStartBefore(text, lineEnd);
    }
    return {};
}

std::vector<Expansion> FindExpansions(std::string_view text, std::string_view lower)
{
    std::vector<Expansion> expansions;
    for (std::string_view words : kExpansionWords) {
        for (std::size_t at = lower.find(words); at != std::string_view::npos;
             at = lower.find(words, at + words.size())) {
            // Line breaks are skipped too, so the original address may stand on the line after the
            // words.
            std::size_t from = text.find_first_not_of(": \t\r\n", at + words.size());
            if (from == std::string_view::npos)
                break;
            std::string original =
                AddressAtStartOf(text.substr(from, text.find('\n', from) - from));
            if (!original.empty())
                expansions.push_back({FailedAddressAbove(text, at), std::move(original)});
        }
    }
    return expansions;
}

} // namespace

std::vector<std::string> AddressesBehindPlaceholders(std::string_view text, std::string_view lower,
                                                     const AddressFilter& ignore)
{
    std::vector<std::string> originals;
    for (Expansion& expansion : FindExpansions(text, lower)) {
        // An empty failed address means that no address was found near the words, so the original
        // is the only one to report.
        if (expansion.failed.empty() && !ignore(expansion.original) &&
            std::none_of(originals.begin(), originals.end(), [&](const std::string& other) {
                return SameAddress(other, expansion.original);
            }))
            originals.push_back(std::move(expansion.original));
    }
    return originals;
}

std::string AddressExpandedFrom(const std::string& address, std::string_view text,
                                std::string_view lower, const AddressFilter& ignore)
{
    for (const Expansion& expansion : FindExpansions(text, lower)) {
        if (SameAddress(address, expansion.failed) && !ignore(expansion.original))
            return expansion.original;
    }
    return address;
}

void UseAddressesExpandedFrom(std::vector<std::string>& recipients, std::string_view text,
                              std::string_view lower, const AddressFilter& ignore)
{
    if (recipients.empty())
        return;
    std::vector<Expansion> expansions = FindExpansions(text, lower);
    for (std::string& recipient : recipients) {
        auto expansion =
            std::find_if(expansions.begin(), expansions.end(), [&](const Expansion& e) {
                // A pair with an ignored original is passed over, so a later pair for the same
                // recipient can still apply.
                return SameAddress(recipient, e.failed) && !ignore(e.original);
            });
        if (expansion != expansions.end())
            recipient = expansion->original;
    }
    // Two failed addresses expanded from one: the list holds it once.
    std::vector<std::string> distinct;
    for (std::string& recipient : recipients) {
        if (std::none_of(distinct.begin(), distinct.end(),
                         [&](const std::string& other) { return SameAddress(other, recipient); }))
            distinct.push_back(std::move(recipient));
    }
    recipients = std::move(distinct);
}

} // namespace ApplyDaemon
