#include "applydaemon/DeliveryStatus.h"

#include "mime/MimeHeader.h"

#include "utility/address/EmailAddress.h"
#include "utility/text/AsciiCase.h"
#include "utility/text/TrimText.h"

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

} // namespace

std::string AddressOfRecipientField(std::string_view value)
{
    std::string_view text = WithoutType(value);
    EmailAddress address{text};
    if (!address.IsValid())
        return {};
    return address.GetAddress();
}

std::vector<DeliveryStatusRecipient> ParseDeliveryStatus(std::string_view body)
{
    std::vector<DeliveryStatusRecipient> recipients;
    for (std::string_view block : Blocks(body)) {
        CMimeHeader fields;
        fields.Parse(block);
        if (!fields.HasField("Final-Recipient") && !fields.HasField("Original-Recipient") &&
            !fields.HasField("Action") && !fields.HasField("Status"))
            continue;
        DeliveryStatusRecipient recipient;
        recipient.finalRecipient = AddressOfRecipientField(fields.GetValue("Final-Recipient"));
        recipient.originalRecipient =
            AddressOfRecipientField(fields.GetValue("Original-Recipient"));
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
