#include "engine/AutomaticReplyMark.h"

#include "datalayer/MergeVariables.h"
#include "utility/text/TrimText.h"

#include <algorithm>
#include <vector>

namespace {

// A name no built-in variable has and the "X-Zqk-" family of our private fields suggests; the
// mark is matched exactly, so a custom field that happens to share the name marks nothing
// unless it holds this very value.
constexpr std::string_view kMarkVariable = "Zqk-Automatic-Reply";
constexpr std::string_view kMarkValue = "auto-replied";
constexpr std::string_view kSenderVariable = "Zqk-Reply-Sender";
constexpr std::string_view kInReplyToVariable = "Zqk-Reply-In-Reply-To";
constexpr std::string_view kReferencesVariable = "Zqk-Reply-References";

// The "<...>" identifiers of a field's value, each once, joined by blanks; text outside them
// (comments, stray words) is left out.
std::vector<std::string> MessageIds(std::string_view value)
{
    std::vector<std::string> ids;
    std::size_t open = value.find('<');
    while (open != std::string_view::npos) {
        std::size_t close = value.find('>', open);
        if (close == std::string_view::npos)
            break;
        std::string id(value.substr(open, close + 1 - open));
        if (id.size() > 2 && id.find_first_of(" \t\r\n<", 1) == std::string::npos &&
            std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(std::move(id));
        open = value.find('<', close);
    }
    return ids;
}

std::string JoinIds(const std::vector<std::string>& ids)
{
    std::string text;
    for (const std::string& id : ids)
        text += (text.empty() ? "" : " ") + id;
    return text;
}

void SetIfEmpty(CMessage& message, std::string_view field, const std::string& value)
{
    if (!value.empty() && TrimWhiteSpace(message.GetHeader(field)).empty())
        message.SetHeader(field, value);
}

} // namespace

void NoteAnsweredMessage(const CMessage& answered)
{
    std::vector<std::string> id = MessageIds(answered.GetHeader("Message-ID"));
    if (id.empty())
        return;
    std::vector<std::string> references = MessageIds(answered.GetHeader("References"));
    if (references.empty())
        references = MessageIds(answered.GetHeader("In-Reply-To"));
    std::erase(references, id.front());
    references.push_back(id.front());
    SetLiteralVariable(kInReplyToVariable, id.front(), false);
    SetLiteralVariable(kReferencesVariable, JoinIds(references), false);
}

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
    SetIfEmpty(message, "In-Reply-To", GetVariable(kInReplyToVariable));
    SetIfEmpty(message, "References", GetVariable(kReferencesVariable));
}
