// The settings behind the outgoing account kinds: the provider hosts a preset recognises and
// writes, and the send method of a plain SMTP account.
#pragma once

#include "utility/settings/SettingDescriptor.h"

namespace OutgoingAccountSettings {
inline constexpr SettingDescriptor GmailSmtpHost{"Service", "GmailSmtpHost", "smtp.gmail.com", 0,
                                                 false};
inline constexpr SettingDescriptor ElasticEmailSmtpHost{"Service", "ElasticEmailSmtpHost",
                                                        "smtp.elasticemail.com", 0, false};
inline constexpr SettingDescriptor SmtpSenderID{"Service", "SmtpSenderID", "SmtpMessageSender3", 0,
                                                false};
} // namespace OutgoingAccountSettings
