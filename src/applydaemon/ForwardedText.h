// Where a person's own words end in a message that passes another one on: at a quote (">" lines,
// "On ..., Ann wrote:"), at the line a mail program writes above a message it forwards ("----------
// Forwarded message ---------", "Begin forwarded message:"), or at the fields of the forwarded
// message that a mail program sets out above it in the language of its user ("Van: ... /
// Verzonden: ... / Aan: ... / Onderwerp: ..."). Those fields are known by their shape rather than
// by their labels: a run of at least three "Label: value" lines at the start of a paragraph, under
// a rule or under the line Outlook frames with dashes ("-----Oryginalna wiadomość-----"), the
// first of which names one mailbox (the forwarded message's sender). A notice sets out the fields
// of the message it returns too, but below its own words: a run under a mail system's own layout
// is no forward.
//
// Outlook's line above a forward in the commonest languages ("-----Original Message-----") is
// also the line with which notices announce the message they return, and the text below it is
// read as a returned copy (BounceParts.h). Whose message it is tells the two apart: a notice
// returns the list's own message; a person passes on the notice they got.
#pragma once

#include "mime/MimeHeader.h"

#include <cstddef>
#include <string_view>

namespace ApplyDaemon {

struct QuoteStart {
    std::size_t position = std::string_view::npos; // npos when the text quotes and forwards nothing
    bool forward = false;                          // a forwarded message rather than a quote
};

// `lower` is the text in lower case.
QuoteStart FindQuoteOrForward(std::string_view lower);

// The fields of a message set out below a copy's announcement, or of one attached, are a mail
// system's notice's: its sender is a daemon's or postmaster's mailbox ("From" or "Return-Path",
// or the first field where that names one mailbox, whatever its label), or its subject reads as a
// notice's ("Subject", or the last field, where Outlook sets out the subject in its user's
// language).
bool IsPassedOnNotice(const CMimeHeader& fields);

} // namespace ApplyDaemon
