// The private header fields that carry instructions about a message's delivery from the code that
// composes it (rule replies and forwards, broadcasts, follow-ups) through the template and job
// stores to the outgoing queue and the senders. All lie on the root part of the message. Received
// mail has every field of these two families removed before the engine reads it, so only this
// program sets them.
#pragma once

#include "mime/Message.h"

#include <string>
#include <string_view>

inline constexpr std::string_view kToOverrideField = "X-Zqk-To-Override";
inline constexpr std::string_view kFromOverrideField = "X-Zqk-From-Override";
inline constexpr std::string_view kReplyToOverrideField = "X-Zqk-Reply-To-Override";
inline constexpr std::string_view kSubjectOverrideField = "X-Zqk-Subject-Override";
inline constexpr std::string_view kReturnPathOverrideField = "X-Zqk-Return-Path-Override";
inline constexpr std::string_view kShouldAddTrackingIdField = "X-Zqk-Should-Add-Tracking-Id";
inline constexpr std::string_view kSenderOverrideField = "X-Zqk-Sender-Override";
inline constexpr std::string_view kRecipientOverrideField = "X-Zqk-Recipient-Override";
inline constexpr std::string_view kRecipientIdField = "X-Zqk-Recipient-Id";
inline constexpr std::string_view kOriginListIdField = "X-Zqk-Origin-List-Id";
inline constexpr std::string_view kSourceHintField = "X-Zqk-Source-Hint";
// On an attachment part: the file the attachment was taken from.
inline constexpr std::string_view kAttachmentPathField = "X-Wq-Attachment-Path";
// On the root: not empty when the attachments are to be read again from their files on queueing.
inline constexpr std::string_view kUpdateAttachmentsField = "X-Wq-Update-Attachments";

// Each setter replaces an earlier value (an empty text removes the field); each getter gives ""
// when the field is absent.
void SetToOverride(CMessage& message, std::string_view text);
void SetFromOverride(CMessage& message, std::string_view text);
void SetReplyToOverride(CMessage& message, std::string_view text);
void SetSubjectOverride(CMessage& message, std::string_view text);
std::string GetToOverride(const CMessage& message);
std::string GetFromOverride(const CMessage& message);
std::string GetReplyToOverride(const CMessage& message);
std::string GetSubjectOverride(const CMessage& message);

// "YES" when a tracking id is to be added to the message as it is sent; no field otherwise.
void SetShouldAddTrackingId(CMessage& message, bool add);
// The field holds exactly "YES" (case counts).
bool GetShouldAddTrackingId(const CMessage& message);
