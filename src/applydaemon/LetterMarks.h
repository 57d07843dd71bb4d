// A person's letter to a list may tell of a failed delivery in a notice's own terms: a reply code,
// the address that failed, the words of the failure, a notice pasted or forwarded under it. What
// tells it from a notice that a mail system sent from an ordinary mailbox is how it is written. A
// forward is a person's message (ForwardedText.h), and so is a notice passed on under Outlook's
// "-----Original Message-----" or attached (IsPassedOnNotice). A letter opens with the person's own
// words, or remarks above, below or between the notices it pastes, however short, and whatever the
// pasted notice says of itself; or its words greet, speak in the first person, ask or request
// something, close with thanks, a signature, a name or an initial, quote; a person's note may be no
// more than a line or two, even one that opens with a notice's word as a label and then asks, or
// one that names an address or a code in passing ("take kim@example.org off the list"). A notice
// opens with its layout's words, says that it was written automatically, returns the message; a
// short one sets out fields or an address alone on its line. How its sender is named tells nothing:
// a person, a club or a shop may write from info@ or as "Help Desk".
// Another list's digest is no notice either, whatever its table of contents quotes. The words are
// read in the languages the notices are read in.
#pragma once

#include <cstddef>

namespace ApplyDaemon {

struct BounceEvidence;

// For a message that carries none of the evidence a mail system leaves: its mailbox in From or
// Return-Path or a report's marks in the header. `layoutAt` is where a particular layout's words open the notification (its
// lower-case text), npos when none do. A message with a delivery-status part of its own is never
// a letter; one that wraps a whole report is judged by the wrapper's words.
bool ReadsAsLetter(const BounceEvidence& evidence, std::size_t layoutAt);

} // namespace ApplyDaemon
