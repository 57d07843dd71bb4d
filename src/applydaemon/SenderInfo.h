// Who sent a received message, for the rules of one list. The answer lives in the calling
// thread's merge variables "Email" and "Full-Name", so that rules, parse fields and the mail that
// actions send all see one sender and can change it: a parse field for "Email" or "Full-Name", a
// bounce or a tracked reply overwrite the variable and with it the sender. It also extracts the
// values of a rule's parse fields.
//
// Everything taken from the message is set as a literal variable (a placeholder a sender typed is
// never expanded) and loses its line breaks and NUL bytes, since it goes into header fields and
// member fields. Used on one thread; the message must outlive the sender info.
#pragma once

#include "datalayer/CRuleInMem.h"
#include "datalayer/ParseFieldRule.h"
#include "mime/Message.h"

#include <string>

namespace ApplyDaemon {

class SenderInfo {
public:
    // Sets "Email" and "Full-Name": from the first "From" mailbox when `senderHeader` is empty,
    // else from the first line that starts with that header's name and a colon (a list's sender
    // header is "From" or "Reply-To").
    SenderInfo(const CMessage& message, const std::string& senderHeader);

    // "Email" trimmed; the bare "From" address when it is empty.
    std::string GetEmail() const;
    // "Full-Name" trimmed; when it is empty, "First-Name" and "Last-Name" joined.
    std::string GetFullName() const;
    // The full name and the address in header form.
    std::string GetFormattedAddress() const;

    // The field's value in the message's header text followed by its plain text; the field's
    // default when the pattern finds nothing or an empty value. A match in the header gives the
    // bare address for "Email" and the display name for "Full-Name"; a match in the body stays
    // whole. A pattern that does not compile throws the error of RegexFormatMatch.
    std::string ExtractValue(const ParseFieldRule& field) const;
    // Every parse field's value as the variable its target names, in order, then
    // ApplyParseFields: what the rule filter does before it matches a rule.
    void SetParseFieldVariables(DataLayer::CRuleInMem& rule) const;
    // "Full-Name" from the rule's "First-Name" and "Last-Name" fields when it has no "Full-Name"
    // field, else from that field; then "Email" from the rule's "Email" field, when it has one.
    void ApplyParseFields(DataLayer::CRuleInMem& rule) const;

    const CMessage& GetMessage() const { return message_; }

private:
    struct Extracted;
    Extracted Extract(const ParseFieldRule& field) const;
    void SetExtracted(const std::string& name, const ParseFieldRule& field) const;

    const CMessage& message_;
};

} // namespace ApplyDaemon
