#include "deliverydaemon/ComposerRecipients.h"

#include "mime/TransferEncodings.h"
#include "utility/address/AddressTexts.h"
#include "utility/address/EmailAddress.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"
#include "utility/text/TrimText.h"

#include <algorithm>

using Composer = CMimeMessageComposer;

Composer::CheckResult Composer::RecipientEmailAddressList::Validate() const
{
    CheckResult result;
    if (IsAllWhiteSpace(text_)) {
        result.AddError("No recipient address.",
                        "Please type at least one email address into the \"To\" text box.");
    } else if (!IsValidEmailAddressList(text_)) {
        result.AddWarning("Invalid email address.",
                          "The contents of the \"To\" text box appear to be badly formed. This "
                          "may cause the SMTP server to reject the message. ");
    }
    return result;
}

// The internal errors keep the source position that support staff know them by.
void Composer::RecipientPredefined::SetText(std::string_view)
{
    ThrowZqkException(InternalErrorTextAt("MimeMessageComposer", 275), 0);
}

std::string Composer::RecipientMailingLists::GetDisplayText() const
{
    if (!target_.GetListGuids().empty())
        return "Subscribers.";
    return "Click the \"To\" button to select recipients of this message...";
}

void Composer::RecipientMailingLists::SetText(std::string_view)
{
    ThrowZqkException(InternalErrorTextAt("MimeMessageComposer", 332), 0);
}

std::string Composer::RecipientMailingLists::GetHeaderValue() const
{
    std::string encoded = Base64Encode(std::string_view(target_.ToText()));
    std::replace(encoded.begin(), encoded.end(), '\n', '\t');
    return std::string(prefix) + encoded;
}

Composer::CheckResult Composer::RecipientMailingLists::Validate() const
{
    CheckResult result;
    if (target_.GetListGuids().empty()) {
        result.AddError("No mailing list selected.",
                        "Please click the \"To\" button and select the mailing list(s) to send "
                        "the message to.");
    }
    return result;
}

DeliveryDaemon::BroadcastTarget
Composer::RecipientMailingLists::DecodeTarget(std::string_view encoded)
{
    std::string lines(encoded);
    std::replace(lines.begin(), lines.end(), '\t', '\n');
    ByteVector bytes = Base64Decode(lines);
    return DeliveryDaemon::BroadcastTarget::FromText(std::string(bytes.begin(), bytes.end()));
}

std::unique_ptr<Composer::Recipient> Composer::ParseRecipientText(std::string_view text)
{
    const std::string address = EmailAddress(text).GetAddress();
    const std::string_view trimmed = TrimWhiteSpace(address);
    if (trimmed.starts_with(RecipientPredefined::prefix)) {
        return std::make_unique<RecipientPredefined>(
            std::string(trimmed.substr(RecipientPredefined::prefix.size())));
    }
    if (trimmed.starts_with(RecipientMailingLists::prefix)) {
        return std::make_unique<RecipientMailingLists>(RecipientMailingLists::DecodeTarget(
            trimmed.substr(RecipientMailingLists::prefix.size())));
    }
    return std::make_unique<RecipientEmailAddressList>(std::string(text));
}
