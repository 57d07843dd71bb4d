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

namespace OutgoingAccountSettings {
// Whether deleting a server first explains why a replacement must be chosen.
inline constexpr SettingDescriptor AskForReplacement{"Alerts", "AskForReplacement", "", 1, false};
// Where "Signup..." of the account dialog leads.
inline constexpr const char* kElasticEmailSignupUrl = "https://elasticemail.com/account#/create-account";
} // namespace OutgoingAccountSettings
