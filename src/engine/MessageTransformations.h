// Three changes that rule commands and the outgoing queue make to a whole message: dropping its
// attachments, reading its attachments again from the files they were taken from, and turning it
// into a short plain-text notification (a size-limited forward, for example to an SMS gateway).
#pragma once

#include "mime/Message.h"

// Removes every attachment part at any depth; a message that is one attachment becomes an empty
// plain-text message with the old root's header fields (but the Content-* ones). A multipart left
// with one part gives way to it. False for a message without a root part.
bool StripAttachments(CMessage& message);

// Refills every attachment part whose "X-Wq-Attachment-Path" names an existing file from that
// file. A part whose file is gone, or cannot be read (logged), keeps its stored content.
void ReloadAttachments(CMessage& message);

// Reduces the message to "From", "To", "Subject" and a plain-text body that together fit in
// "Service" "SmsSize" characters (default 160): the subject is cut (ending in "...") when the
// sender and subject need more, the body gets what is left, bytes above 127 become "?". The
// length of "To" does not count. False when the message cannot be reduced to plain text or the
// sender alone does not fit (the message then stays reduced).
bool MakeTextNotification(CMessage& message);
