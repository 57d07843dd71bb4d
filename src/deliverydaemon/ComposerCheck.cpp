#include "deliverydaemon/ComposerCheck.h"

#include "deliverydaemon/ComposerRecipients.h"
#include "utility/address/AddressTexts.h"
#include "utility/runtime/MessageBox.h"
#include "utility/text/TrimText.h"

using Composer = CMimeMessageComposer;

void Composer::CheckResult::AddWarning(std::string title, std::string text)
{
    items_.push_back({std::move(title), std::move(text), false});
}

void Composer::CheckResult::AddError(std::string title, std::string text)
{
    items_.push_back({std::move(title), std::move(text), true});
}

void Composer::CheckResult::Append(const CheckResult& other)
{
    items_.insert(items_.end(), other.items_.begin(), other.items_.end());
}

Composer::CheckResult Composer::CheckHeaders() const
{
    CheckResult result;
    const std::string from = GetFrom();
    if (IsAllWhiteSpace(from)) {
        result.AddWarning("From: is empty.", "The \"From\" text box may not be empty. This may "
                                             "cause the SMTP server to reject the message.");
    } else if (!IsValidEmailAddressList(from)) {
        result.AddWarning("Invalid email address.",
                          "The contents of the \"From\" text box appear to be badly formed. This "
                          "may cause the SMTP server to reject the message.");
    }
    const std::string cc = GetCC();
    if (!cc.empty() && !IsValidEmailAddressList(cc)) {
        result.AddWarning("Invalid email address.",
                          "The contents of the \"CC\" text box appear to be badly formed.");
    }
    // The BCC and Reply-To boxes are not examined.
    result.Append(ParseRecipient()->Validate());
    return result;
}

bool Composer::ConfirmCheckResult(const CheckResult& result, QWidget* parent)
{
    for (const CheckItem& item : result.GetItems()) {
        if (item.isError) {
            ShowMessageWithContent(parent, item.title, item.text, MB_ICONERROR | MB_OK);
            return false;
        }
        if (ShowMessageWithContent(parent, item.title, item.text,
                                   MB_ICONWARNING | MB_IGNORECANCEL) == IDCANCEL)
            return false;
    }
    return true;
}
