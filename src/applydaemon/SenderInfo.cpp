/*
 * Works out who sent a message and publishes the answer as merge variables, which the getters read
 * back. Extract is the core: it matches a parse field against header and body text and reports
 * whether the value came from the message. SetExtracted uses that flag to choose between a literal
 * and an expandable variable. The constructor sets the sender first; parse fields applied later
 * may overwrite it, and the getters then return the new values.
 */
#include "applydaemon/SenderInfo.h"

#include "applydaemon/ParseFieldRule.h"

#include "datalayer/CParseField.h"
#include "datalayer/MergeVariables.h"
#include "mime/EncodedWords.h"
#include "utility/address/EmailAddress.h"
#include "utility/address/NameParts.h"
#include "utility/address/SenderMailbox.h"
#include "utility/text/AsciiCase.h"
#include "utility/text/TrimText.h"

#include <vector>

namespace ApplyDaemon {

namespace {

constexpr const char* kEmail = "Email";
constexpr const char* kFullName = "Full-Name";

// The bare address of the first "From" mailbox; "" when there is none.
std::string FromAddress(const CMessage& message)
{
    std::string address = message.GetFromAddress();
    // An empty EmailAddress has a text form of its own, so the comparison turns that form into "".
    return address == EmailAddress().GetAddress(true) ? std::string() : address;
}

void SetOutsideValue(const std::string& name, const std::string& value)
{
    SetLiteralVariable(name, CleanFieldValue(value), false);
}

// With duplicate targets the first field wins. The pointer leads into `fields` and is valid only
// while that vector is unchanged.
const ParseFieldRule* FindParseFieldByName(const std::vector<ParseFieldRule>& fields,
                                           const char* name)
{
    for (const ParseFieldRule& field : fields) {
        if (EqualsNoCaseAscii(field.targetField, name))
            return &field;
    }
    return nullptr;
}

} // namespace

// A value and whether it came from the message (else it is the field's own default).
struct SenderInfo::Extracted {
    std::string value;
    bool fromMessage = false;
};

SenderInfo::SenderInfo(const CMessage& message, const std::string& senderHeader) : message_(message)
{
    if (senderHeader.empty()) {
        SetOutsideValue(kEmail, FromAddress(message_));
        SetOutsideValue(kFullName, message_.GetFromName());
        return;
    }
    // The names double as target fields, so Extract reduces the header's value to the bare address
    // for one and the display name for the other.
    for (const char* name : {kEmail, kFullName})
        SetExtracted(name, DataLayer::MakeHeaderParseFieldRule(name, senderHeader));
}

std::string SenderInfo::GetEmail() const
{
    std::string email(TrimWhiteSpace(GetVariable(kEmail)));
    // The fallback reads "From" even when the list's sender header is another one.
    return email.empty() ? FromAddress(message_) : email;
}

std::string SenderInfo::GetFullName() const
{
    std::string fullName(TrimWhiteSpace(GetVariable(kFullName)));
    if (!fullName.empty())
        return fullName;
    return JoinNameParts(MakeNameParts(GetVariable("First-Name"), "", GetVariable("Last-Name")));
}

std::string SenderInfo::GetFormattedAddress() const
{
    return FormatEmailAddress(GetEmail(), GetFullName());
}

std::string SenderInfo::ExtractValue(const ParseFieldRule& field) const
{
    return Extract(field).value;
}

SenderInfo::Extracted SenderInfo::Extract(const ParseFieldRule& field) const
{
    const std::string header = message_.GetHeaderText();
    // Header and body are searched as one text, so the match position tells them apart: with a
    // header of 200 bytes, position 150 lies in the header and 200 is the first byte of the body.
    // A negative position is treated like a body match.
    auto match = MatchParseField(field, header + message_.GetPlainText());
    if (!match)
        return {field.defaultValue, false};
    std::string value(TrimWhiteSpace(match->value));
    if (match->position >= 0 && static_cast<std::size_t>(match->position) < header.size()) {
        // A header value meant as the sender is one mailbox, even when its name holds a bare comma.
        if (EqualsNoCaseAscii(field.targetField, kEmail))
            value = ReadSenderMailbox(value).GetAddress();
        else if (EqualsNoCaseAscii(field.targetField, kFullName))
            value = ReadSenderMailbox(value).GetDisplayName();
    }
    // Tested after the mailbox was split, so a header match without a display name also gives the
    // default for "Full-Name". Encoded words are decoded only after the split; otherwise a decoded
    // comma or bracket could change where the mailbox ends.
    if (value.empty())
        return {field.defaultValue, false};
    // Decoding may bring line breaks back.
    return {CleanFieldValue(DecodeHeaderText(value, Utf8Words::repair)), true};
}

// A value from the message is literal; the rule's own default may name other variables.
void SenderInfo::SetExtracted(const std::string& name, const ParseFieldRule& field) const
{
    Extracted extracted = Extract(field);
    if (extracted.fromMessage)
        SetLiteralVariable(name, extracted.value, false);
    else
        SetVariable(name, extracted.value, false);
}

void SenderInfo::SetParseFieldVariables(DataLayer::CRuleInMem& rule) const
{
    for (const ParseFieldRule& field : rule.GetParseFields())
        SetExtracted(field.targetField, field);
    // Runs after the loop and has the last word on the sender. With two "Email" fields the loop
    // leaves the value of the second, and this call then sets that of the first.
    ApplyParseFields(rule);
}

void SenderInfo::ApplyParseFields(DataLayer::CRuleInMem& rule) const
{
    const std::vector<ParseFieldRule>& fields = rule.GetParseFields();
    const ParseFieldRule* firstName = FindParseFieldByName(fields, "First-Name");
    const ParseFieldRule* lastName = FindParseFieldByName(fields, "Last-Name");
    const ParseFieldRule* fullName = FindParseFieldByName(fields, kFullName);
    if ((firstName || lastName) && !fullName) {
        Extracted first = firstName ? Extract(*firstName) : Extracted{};
        Extracted last = lastName ? Extract(*lastName) : Extracted{};
        std::string joined = JoinNameParts(MakeNameParts(first.value, "", last.value));
        // One part from the message makes the whole name literal. If "Ann" came from the message
        // and the last name is a default that names a variable, that default is not expanded
        // either, since expanding the joined text would also expand what the sender typed.
        if (first.fromMessage || last.fromMessage)
            SetLiteralVariable(kFullName, joined, false);
        else
            SetVariable(kFullName, joined, false);
    }
    if (fullName)
        SetExtracted(kFullName, *fullName);
    if (const ParseFieldRule* email = FindParseFieldByName(fields, kEmail))
        SetExtracted(kEmail, *email);
}

} // namespace ApplyDaemon
