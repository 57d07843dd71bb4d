/*
 * Stores delivery instructions as header fields of the message itself, so they travel with it and
 * no state is kept here. Each setter and its getter use the same field constant, which keeps the
 * two in step. Override texts are passed on without any check of their form.
 */
#include "datalayer/PrivateHeaders.h"

void SetToOverride(CMessage& message, std::string_view text)
{
    message.SetHeader(kToOverrideField, text);
}

void SetFromOverride(CMessage& message, std::string_view text)
{
    message.SetHeader(kFromOverrideField, text);
}

void SetReplyToOverride(CMessage& message, std::string_view text)
{
    message.SetHeader(kReplyToOverrideField, text);
}

void SetSubjectOverride(CMessage& message, std::string_view text)
{
    message.SetHeader(kSubjectOverrideField, text);
}

std::string GetToOverride(const CMessage& message)
{
    return message.GetHeader(kToOverrideField);
}

std::string GetFromOverride(const CMessage& message)
{
    return message.GetHeader(kFromOverrideField);
}

std::string GetReplyToOverride(const CMessage& message)
{
    return message.GetHeader(kReplyToOverrideField);
}

std::string GetSubjectOverride(const CMessage& message)
{
    return message.GetHeader(kSubjectOverrideField);
}

void SetShouldAddTrackingId(CMessage& message, bool add)
{
    // False removes the field, so a cleared flag reads back like one that was never set.
    message.SetHeader(kShouldAddTrackingIdField, add ? "YES" : "");
}

bool GetShouldAddTrackingId(const CMessage& message)
{
    return message.GetHeader(kShouldAddTrackingIdField) == "YES";
}
