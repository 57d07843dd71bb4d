// Bounce classification of received messages: the class a list acts on and the address that
// bounced. The rules engine calls it for the list's own bounce handling, for the rule condition
// that asks for a bounce, and for the rule step that makes the bounced address the sender.
#pragma once

#include "applydaemon/BounceClass.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ApplyDaemon {

// How much of a message is read. Report parts follow notifications that can be long (Exchange
// writes several kilobytes of HTML first); the returned copy behind them need not be read whole.
inline constexpr std::size_t kBounceTextLimit = 64 * 1024;

// The text that is analysed: the first kBounceTextLimit characters, parsed as a message, its
// "Received" fields removed (their "for <address>" parts are no bounced addresses), rendered
// again with CR LF line ends. A text the MIME model cannot read is used as it is. The
// classification reads the same without this round trip: it parses the cut text once and reads
// no "Received" field.
std::string PrepareBounceText(std::string_view text);

// The whole result of one classification.
struct BounceClassification {
    BounceClass bounceClass = NotABounce;
    int code = BounceCode::NotAReport;
    std::string status;                  // e.g. "5.1.1"; "" when the report gave none
    std::vector<std::string> recipients; // the bounced addresses; empty for class 0

    // The recipients joined with ",".
    std::string RecipientList() const;
};

BounceClassification ClassifyBounceMessage(std::string_view messageText);

// Class 0 leaves `address` as it is (callers set it empty first); any other class sets it to the
// first bounced address, "" when the report named none.
void ClassifyBounce(std::string_view messageText, BounceClass& bounceClass, std::string& address);

} // namespace ApplyDaemon
