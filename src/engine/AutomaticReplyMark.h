// Our automatic replies carry "Auto-Submitted: auto-replied" (RFC 3834), so that other
// responders and list managers leave them unanswered. A reply's job is shared by every reply of
// its rule (and its template by whatever else uses it), so the mark cannot live in the template
// or the job: it travels with the reply's recipient, as a merge variable saved with the
// recipient in the job store, and becomes the header field when the recipient's message is
// composed, however late and on whichever thread that happens.
//
// Only replies are marked. Broadcasts, follow-ups and a rule's message to a list are mail the
// list owner wrote for the members; forwards and redirects pass on someone else's message.
//
// A reply whose message names no sender goes from the list's own address, where the mail it
// answers came in: the confirmation request shipped for double opt-in cannot know that address,
// and a message without a sender is refused by the outbox, so the request would never go out.
#pragma once

#include "mime/Message.h"

#include <string>
#include <string_view>

inline constexpr std::string_view kAutoSubmittedField = "Auto-Submitted";
inline constexpr std::string_view kAutoRepliedValue = "auto-replied";

// Marks the calling thread's current merge variables: a recipient added with them now is sent
// an automatic reply.
void MarkVariablesAsAutomaticReply();

// Notes the identifier and the "References" of the message answered on the calling thread's
// current variables, so that the reply made with them joins its thread (RFC 3834 3.1.5). A
// message without an identifier notes nothing.
void NoteAnsweredMessage(const CMessage& answered);

// Notes the list's own address on the calling thread's current variables, for a reply made
// with them; an empty address notes nothing.
void SetAutomaticReplySender(const std::string& listAddress);

// When the calling thread's current variables carry the mark, sets "Auto-Submitted:
// auto-replied" on the root, unless the message already has a non-empty "Auto-Submitted" (a
// template that sets its own keeps it), gives a message without "From" the noted list address as
// its sender, and sets "In-Reply-To" (the answered identifier) and "References" (the answered
// message's references, or else its "In-Reply-To", followed by its identifier) when noted.
void ApplyAutomaticReplyMark(CMessage& message);
