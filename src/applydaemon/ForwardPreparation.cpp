// The copy of a received message that a rule forwards: Filter::Impl::PrepareForward.
#include "applydaemon/FilterImpl.h"

#include "applydaemon/ForwardMessageCommand.h"
#include "applydaemon/MailingListAddress.h"

#include "datalayer/MergeVariables.h"
#include "datalayer/PrivateHeaders.h"
#include "engine/MessageTransformations.h"
#include "utility/log/Log.h"

namespace ApplyDaemon {

namespace {

std::string Expanded(std::string text)
{
    ExpandVariables(text, false);
    return text;
}

// The footer and header messages go in as HTML when they have an HTML part.
void AddFooterAndHeader(CMessage& copy, DataLayer::CRuleInMem& rule)
{
    if (rule.GetAddFooter()) {
        const CMessage& footer = rule.GetFooterMessage().GetMessage();
        copy.AppendText(footer.GetBody(), !footer.IsPlainText());
    }
    if (rule.GetAddHeader()) {
        const CMessage& header = rule.GetHeaderMessage().GetMessage();
        copy.PrependText(header.GetBody(), !header.IsPlainText());
    }
}

// False, with a warning, when a conversion the rule asks for fails.
bool Convert(CMessage& copy, const DataLayer::CRuleInMem& rule)
{
    if (rule.GetConvertToPlainText() && !copy.ReduceToPlainText()) {
        WriteLog(LogLevel::Warning, "The message cannot be converted to text/plain format.\n");
        return false;
    }
    if (rule.GetStripAttachments() && !StripAttachments(copy)) {
        WriteLog(LogLevel::Warning,
                 "Failed while trying to strip binary attachments from the message.\n");
        return false;
    }
    if (rule.GetMakeWirelessCompatible() && !MakeTextNotification(copy)) {
        WriteLog(LogLevel::Warning,
                 "The message cannot be made wireless-device compatible.\n");
        return false;
    }
    return true;
}

// The instructions to the sending side; texts said to be expanded take merge variables.
void SetOverrides(CMessage& copy, const DataLayer::CRuleInMem& rule)
{
    if (rule.GetOverrideFrom()) {
        std::string from = Expanded(rule.GetFromOverrideText());
        SetFromOverride(copy, from);
        SetReplyToOverride(copy, from);
    }
    if (rule.GetOverrideReplyTo())
        SetReplyToOverride(copy, Expanded(rule.GetReplyToOverrideText()));
    if (rule.GetOverrideTo())
        SetToOverride(copy, Expanded(rule.GetToOverrideText()));
    if (rule.GetOverrideSubject()) {
        // The override text may quote the subject the message had before.
        SetLiteralVariable("Original-Subject", copy.GetSubject(), false);
        SetSubjectOverride(copy, Expanded(rule.GetSubjectOverrideText()));
    }
    if (rule.GetOverrideReturnPath())
        copy.SetHeader(kReturnPathOverrideField, rule.GetReturnPathText());
    if (rule.GetOverrideSender())
        copy.SetHeader(kSenderOverrideField, rule.GetSenderText());
    if (rule.GetSignMessage())
        SetShouldAddTrackingId(copy, true);
    if (rule.GetAddSubjectPrefix()) {
        // An empty prefix, or one the subject holds anywhere already, changes nothing.
        std::string prefix = Expanded(rule.GetSubjectPrefix());
        std::string subject = copy.GetSubject();
        if (subject.find(prefix) == std::string::npos)
            copy.SetSubject(prefix + " " + subject);
    }
}

} // namespace

bool Filter::Impl::PrepareForward(const CMessage& message, DataLayer::CRuleInMem& rule,
                                  const DataLayer::CMailingList& list)
{
    CMessage copy = message;
    if (stripCopyHeaders_) {
        copy.RemoveHeader("CC");
        copy.RemoveHeader("BCC");
    }
    AddFooterAndHeader(copy, rule);
    if (!Convert(copy, rule))
        return false;
    SetOverrides(copy, rule);
    copy.SetHeader("X-List-Name", list.GetName());
    ExecuteAndQueue(std::make_unique<ForwardMessageCommand>(
        copy, rule, list, GetMailingListAddress(accountInfo_, list), messenger_));
    return true;
}

} // namespace ApplyDaemon
