// The machine-readable part of a delivery status notification (RFC 3464,
// "message/delivery-status"): one block of fields about the message, then one block per recipient,
// blocks separated by empty lines. Only the per-recipient fields a bounce is judged by are kept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ApplyDaemon {

struct DeliveryStatusRecipient {
    std::string finalRecipient;    // the address of "Final-Recipient", its type removed
    std::string originalRecipient; // the same of "Original-Recipient"
    std::string action;            // lower case: failed, delayed, delivered, relayed, expanded
    std::string status;            // as given, e.g. "5.1.1"
    std::string diagnosticCode;    // without its type, e.g. "550 5.1.1 User unknown"
};

// The blocks that name a recipient, an action or a status, in the order they come. Folded lines
// are unfolded; field names compare without regard to case; unknown fields are skipped.
std::vector<DeliveryStatusRecipient> ParseDeliveryStatus(std::string_view body);

// A typed address field value ("rfc822; <ann@example.com>", "rfc822; smtp=ann@example.com", an
// X.400 address with an SMTP attribute) as its bare address; "" when the value holds no valid
// address, or holds a CR, NUL or any other byte below 0x20.
std::string AddressOfRecipientField(std::string_view value);

} // namespace ApplyDaemon
