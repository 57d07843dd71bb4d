#include "engine/AutomaticReplyMark.h"

#include "datalayer/MergeVariables.h"
#include "utility/text/TrimText.h"

namespace {

// A name no built-in variable has and the "X-Zqk-" family of our private fields suggests; the
// mark is matched exactly, so a custom field that happens to share the name marks nothing
// unless it holds this very value.
constexpr std::string_view kMarkVariable = "Zqk-Automatic-Reply";
constexpr std::string_view kMarkValue = "auto-replied";
constexpr std::string_view kSenderVariable = "Zqk-Reply-Sender";

} // namespace

void MarkVariablesAsAutomaticReply()
{
    SetLiteralVariable(kMarkVariable, kMarkValue, false);
}

void SetAutomaticReplySender(const std::string& listAddress)
{
    if (!listAddress.empty())
        SetLiteralVariable(kSenderVariable, listAddress, false);
}

void ApplyAutomaticReplyMark(CMessage& message)
{
    if (GetVariable(kMarkVariable) != kMarkValue)
        return;
    if (TrimWhiteSpace(message.GetHeader(kAutoSubmittedField)).empty())
        message.SetHeader(kAutoSubmittedField, kAutoRepliedValue);
    const std::string sender = GetVariable(kSenderVariable);
    if (TrimWhiteSpace(message.GetFrom()).empty() && !sender.empty())
        message.SetFrom(sender);
}
