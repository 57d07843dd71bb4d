// A received message taken apart the way a bounce is read: the notification written for people,
// the machine-readable delivery status, and the header of the message that came back. The copy of
// the returned message is set aside wherever it sits (a message/rfc822 part, a
// text/rfc822-headers part, or the text after a "copy of the message follows" line), so that
// nothing in it is taken for the report's own words.
#pragma once

#include "mime/MimeHeader.h"

#include <string>
#include <string_view>
#include <vector>

namespace ApplyDaemon {

struct BounceParts {
    CMimeHeader header;                      // of the message itself
    std::string notification;                // text parts outside the returned message, as text
    std::vector<std::string> deliveryStatus; // bodies of the delivery-status parts
    bool hasDispositionNotification = false; // a read or delivery receipt of a mail program
    bool hasFeedbackReport = false;          // an abuse report (RFC 5965), never a bounce
    CMimeHeader returnedHeader;              // of the returned message; empty when none came back
    // Where the text of a report the message wraps whole begins in `notification` (the text before
    // it is the wrapper's own); npos when it wraps none.
    std::size_t wrappedReportAt = std::string::npos;
};

// Never throws: a message the MIME model cannot read is taken as header and plain text. Blank
// lines before the header are skipped.
BounceParts SplitBounceMessage(std::string_view messageText);

// The position where a plain-text notification stops and the returned message begins: a line
// announcing the copy of the message, or a header line of it ("Return-Path:", "Received:") after
// an empty line; the text's size when there is neither.
std::size_t FindReturnedMessageStart(std::string_view text);

} // namespace ApplyDaemon
