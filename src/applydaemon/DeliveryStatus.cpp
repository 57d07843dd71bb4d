#include "applydaemon/DeliveryStatus.h"

#include "applydaemon/AddressScan.h"

#include "mime/EncodedWords.h"
#include "mime/MimeHeader.h"

#include "utility/address/EmailAddress.h"
#include "utility/text/AsciiCase.h"
#include "utility/text/TrimText.h"

#include <algorithm>

namespace ApplyDaemon {

namespace {

// The blocks of the body: runs of lines between empty (or blank) lines.
std::vector<std::string_view> Blocks(std::string_view body)
{
    std::vector<std::string_view> blocks;
    std::size_t blockStart = 0;
    std::size_t position = 0;
    while (position <= body.size()) {
        std::size_t end = body.find('\n', position);
        if (end == std::string_view::npos)
            end = body.size();
        bool blank = TrimWhiteSpace(body.substr(position, end - position)).empty();
        if (blank || end == body.size()) {
            std::size_t blockEnd = blank ? position : end;
            if (blockEnd > blockStart)
                blocks.push_back(body.substr(blockStart, blockEnd - blockStart));
            blockStart = end + 1;
        }
        position = end + 1;
    }
    return blocks;
}

// The value after "type;" of a typed field ("smtp; 550 ...", "rfc822; a@b.c").
std::string_view WithoutType(std::string_view value)
{
    std::size_t semicolon = value.find(';');
    if (semicolon == std::string_view::npos)
        return TrimWhiteSpace(value);
    return TrimWhiteSpace(value.substr(semicolon + 1));
}

bool IsControlByte(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

// A byte below 0x20 other than the folds and tabs of header syntax. Reading a field turns such
// bytes into blanks, so the field is judged as the message holds it.
bool HoldsControlByte(std::string_view storedValue)
{
    for (std::size_t index = 0; index < storedValue.size(); ++index) {
        char c = storedValue[index];
        bool fold = c == '\n' && index + 1 < storedValue.size() &&
                    (storedValue[index + 1] == ' ' || storedValue[index + 1] == '\t');
        if (IsControlByte(c) && c != '\t' && !fold)
            return true;
    }
    return false;
}

// The address of a recipient field; none when the field holds a control byte: a CR or NUL in
// it can hide a header line or cut the address short.
// The field is read unfolded but not decoded: an encoded word there is no header text but the
// address as the server was given it ("=?utf-8?B?...?=@example.org").
std::string RecipientOfField(const CMimeHeader& fields, std::string_view name)
{
    for (const HeaderField& field : fields) {
        if (EqualsNoCaseAscii(field.name, name))
            return HoldsControlByte(field.value)
                       ? std::string()
                       : AddressOfRecipientField(UnfoldHeaderValue(field.value));
    }
    return {};
}

// A report names the address the message was sent to as the server took it, which may be one the
// program would no longer take in (a member added before that check, a quoted local part):
// any "local@domain" without blanks is read, so that such a member is still found.
bool IsAddressShaped(std::string_view address)
{
    std::size_t at = address.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size())
        return false;
    std::size_t dot = address.find('.', at);
    return dot != std::string_view::npos && dot + 1 != address.size() &&
           address.find_first_of(" \t\r\n") == std::string_view::npos;
}

// The local part is a quoted string or dot-separated words: an unquoted "a..b" (written down
// after its quotes were lost) is no address the message was sent to.
bool IsDotAtomOrQuoted(std::string_view address)
{
    std::string_view local = address.substr(0, address.rfind('@'));
    if (local.size() >= 2 && local.front() == '"' && local.back() == '"')
        return true;
    return !local.empty() && local.front() != '.' && local.back() != '.' &&
           local.find("..") == std::string_view::npos;
}

} // namespace

std::string AddressOfRecipientField(std::string_view value)
{
    std::string_view text = WithoutType(value);
    if (std::any_of(text.begin(), text.end(), IsControlByte))
        return {};
    // Some servers write the address type into the value as well: "smtp=ann@example.com".
    for (std::string_view type : {"smtp=", "smtp:"}) {
        if (StartsWithNoCase(text, type))
            text = TrimWhiteSpace(text.substr(type.size()));
    }
    // An X.400 address carries the mail address in an attribute of its own.
    if (std::string_view mail = MailAttributeOfX400(text); !mail.empty())
        text = TrimWhiteSpace(mail.substr(0, mail.find(';')));
    EmailAddress address{text};
    // "@mx.example.org": a server that lost the local part names nobody.
    if (!IsAddressShaped(address.GetAddress()) || text.starts_with('@') ||
        !IsDotAtomOrQuoted(address.GetAddress()))
        return {};
    return address.GetAddress();
}

std::vector<DeliveryStatusRecipient> ParseDeliveryStatus(std::string_view body)
{
    std::vector<DeliveryStatusRecipient> recipients;
    for (std::string_view block : Blocks(body)) {
        CMimeHeader fields;
        fields.Parse(block);
        bool namesRecipient =
            fields.HasField("Final-Recipient") || fields.HasField("Original-Recipient");
        // The block about the message as a whole names its reporting server; some servers put
        // an action there too, which speaks of no recipient.
        if (!namesRecipient && (fields.HasField("Reporting-MTA") ||
                                (!fields.HasField("Action") && !fields.HasField("Status"))))
            continue;
        DeliveryStatusRecipient recipient;
        recipient.finalRecipient = RecipientOfField(fields, "Final-Recipient");
        recipient.originalRecipient = RecipientOfField(fields, "Original-Recipient");
        std::string action = fields.GetValue("Action");
        recipient.action =
            ToLowerAscii(TrimWhiteSpace(std::string_view(action).substr(0, action.find('('))));
        recipient.status = std::string(TrimWhiteSpace(fields.GetValue("Status")));
        recipient.diagnosticCode = std::string(WithoutType(fields.GetValue("Diagnostic-Code")));
        recipients.push_back(std::move(recipient));
    }
    return recipients;
}

} // namespace ApplyDaemon
