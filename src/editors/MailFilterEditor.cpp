/*
 * Translates a rule's condition flags into the values of the filter dialog and back, and tries a
 * sample message against the rule. Reading and writing share one convention: a rule with no
 * condition flag set takes every message, so that choice has no flag of its own. The sample test
 * sees only the rule object, so dialog values count once ApplyMailFilter has written them there.
 */
#include "editors/MailFilterEditor.h"

#include "applydaemon/PushedVariables.h"
#include "applydaemon/RuleMatcher.h"
#include "applydaemon/SenderInfo.h"
#include "mime/Message.h"

#include <exception>

MailFilterValues ReadMailFilter(DataLayer::CRuleInMem& rule, bool withSender)
{
    MailFilterValues values;
    values.from = withSender && rule.GetUseFromAddresses() != 0;
    values.subject = rule.GetUseSubjectWords() != 0;
    values.body = rule.GetUseBodyWords() != 0;
    values.to = rule.GetUseToAddresses() != 0;
    // Derived after the sender test, so without the sender variant a rule whose only condition is
    // From reads as taking all messages.
    values.allMessages = !(values.from || values.subject || values.body || values.to);
    values.matchAll = rule.GetMatchAny() == 0;
    return values;
}

void ApplyMailFilter(const MailFilterValues& values, bool withSender, DataLayer::CRuleInMem& rule)
{
    const bool conditions = !values.allMessages;
    rule.SetUseSubjectWords(conditions && values.subject);
    rule.SetUseBodyWords(conditions && values.body);
    if (withSender)
        rule.SetUseFromAddresses(conditions && values.from);
    rule.SetUseToAddresses(conditions && values.to);
    rule.SetMatchAny(values.matchAll ? 0 : 1);
}

SampleVerdict TestSampleAgainstRule(const DataLayer::CMailingList& list,
                                    DataLayer::BlockedAddressMapper& blocked,
                                    DataLayer::CRuleInMem& rule, const std::string& sample)
{
    if (sample.empty())
        return {SampleVerdict::noSample, "No sample message."};
    try {
        ApplyDaemon::RuleMatcher matcher(list, blocked);
        // Comes before ClearVariables, so that the clearing and the parse fields work on the
        // private set of variables.
        ApplyDaemon::PushedVariables saved;
        ClearVariables();
        CMessage message;
        message.Parse(sample);
        const ApplyDaemon::SenderInfo sender(message, list.GetSenderHeader());
        sender.SetParseFieldVariables(rule);
        if (matcher.IsRuleMatched(message, rule, sender))
            return {SampleVerdict::match, "Sample message matches the filter."};
        return {SampleVerdict::noMatch, "Sample message doesn't match the filter."};
    } catch (const std::exception& error) {
        // An expression too complex to match, say, must not end the dialog.
        return {SampleVerdict::failed, error.what()};
    }
}
