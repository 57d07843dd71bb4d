// Received mail is outside input. Header fields named "X-Zqk-..." carry instructions from
// composition to sending (recipient, sender, return path and subject overrides), and
// "X-Wq-Attachment-Path" / "X-Wq-Update-Attachments" name files on this computer that are
// attached when a message is sent on. A sender could steer what the program sends by putting
// them into a message it receives, so they are taken out before the message is stored.
//
// "X-WQ-Loop" stays: it is how the rules recognise the program's own mail coming back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ReceiveDaemon {

// Whether a field of that name is removed from received mail (case ignored).
bool IsPrivateHeaderName(std::string_view name);

struct FilteredMessage {
    std::string text;
    std::size_t removedFields = 0;
};

// The message text without the private fields of its header and of the header of every MIME part
// inside it, at any depth the message parser reaches. Every other byte stays as it was (line
// ends, 8-bit bytes, folding), so a message without such fields comes back unchanged. A field
// goes with its continuation lines. Parts are found the way the message parser finds them.
FilteredMessage RemovePrivateHeaders(std::string_view text);

} // namespace ReceiveDaemon
