// Where a person's own words end in a message that passes another one on: at a quote (">" lines,
// "On ..., Ann wrote:"), at the line a mail program writes above a message it forwards ("----------
// Forwarded message ---------", "Begin forwarded message:"), or at the fields of the forwarded
// message that a mail program sets out above it in the language of its user ("Van: ... /
// Verzonden: ... / Aan: ... / Onderwerp: ..."). Those fields are known by their shape rather than
// by their labels: a run of at least three "Label: value" lines at the start of a paragraph or
// under a rule, the first of which names one mailbox (the forwarded message's sender). A notice
// sets out the fields of the message it returns too, but below its own words: a run under a mail
// system's own layout is no forward.
#pragma once

#include <cstddef>
#include <string_view>

namespace ApplyDaemon {

struct QuoteStart {
    std::size_t position = std::string_view::npos; // npos when the text quotes and forwards nothing
    bool forward = false;                          // a forwarded message rather than a quote
};

// `lower` is the text in lower case.
QuoteStart FindQuoteOrForward(std::string_view lower);

} // namespace ApplyDaemon
