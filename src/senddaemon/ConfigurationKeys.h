// The vocabulary of "account.cfg" and "server.cfg": every key name and the readers that give a
// key the value its users assume when it is absent or unusable. Booleans are written "True" and
// "False"; readers compare them in one of three ways, each named below.
#pragma once

#include <string>
#include <string_view>

namespace SendDaemon {

class CConfiguration;

namespace Keys {
// "account.cfg"
inline constexpr std::string_view SendMethod = "SendMethod";
inline constexpr std::string_view MaxConnections = "MaxConnections";
inline constexpr std::string_view MaxMessagesPerConnection = "MaxMessagesPerConnection";
inline constexpr std::string_view HostName = "HostName";
inline constexpr std::string_view Port = "Port";
inline constexpr std::string_view Timeout = "Timeout";
inline constexpr std::string_view Authorization = "Authorization";
inline constexpr std::string_view Login = "Login";
inline constexpr std::string_view Password = "Password";
inline constexpr std::string_view SecureConnection = "SecureConnection";
// "True" (any case): the account accepts its server's certificate without checking it (a choice
// the user makes for a server with a certificate of its own making). Absent: checked.
inline constexpr std::string_view AcceptAnyCertificate = "AcceptAnyCertificate";
inline constexpr std::string_view PopAuth = "PopAuth";
inline constexpr std::string_view PopHostName = "PopHostName";
inline constexpr std::string_view PopLogin = "PopLogin";
inline constexpr std::string_view PopPassword = "PopPassword";
inline constexpr std::string_view TurnOffDeliveryNotifications = "TurnOffDeliveryNotifications";
inline constexpr std::string_view DnsHostAddress = "DnsHostAddress";
inline constexpr std::string_view DnsUseFallback = "DnsUseFallback";
// "True" (any case): direct delivery may deliver to exchangers on loopback, unspecified,
// link-local and private addresses (a test bed or a closed network). Absent: refused.
inline constexpr std::string_view AllowLocalExchangers = "AllowLocalExchangers";
inline constexpr std::string_view DebugMode = "DebugMode";
inline constexpr std::string_view DebugModeDir = "DebugModeDir";
inline constexpr std::string_view TargetFolder = "TargetFolder";
// The value of a "referral" header the older SMTP sender writes into every message; empty (the
// default) writes none.
inline constexpr std::string_view ReferralHeader = "ReferralHeader";
inline constexpr std::string_view SaveSentMessages = "SaveSentMessages";
inline constexpr std::string_view UseDomainFilter = "UseDomainFilter";
inline constexpr std::string_view DomainFilter = "DomainFilter";
inline constexpr std::string_view BeingUnregistered = "BeingUnregistered";
// "server.cfg"
inline constexpr std::string_view NortonConflictFix = "NortonConflictFix";
} // namespace Keys

// The sender used when "SendMethod" is empty.
inline constexpr std::string_view kDefaultSendMethod = "NullMessageSender";
// Defaults of the counts when absent or below 1.
inline constexpr int kDefaultMaxConnections = 1;
inline constexpr int kDefaultMaxMessagesPerConnection = 999;
inline constexpr int kDefaultSmtpPort = 25;
inline constexpr int kDefaultSmtpTimeout = 30;

// The written forms of a boolean.
std::string_view BooleanText(bool value);

// The value, "" when it cannot be read.
std::string ReadText(const CConfiguration& configuration, std::string_view key);
// A decimal count: the value when it reads as a number of at least 1, else the fallback.
int ReadCount(const CConfiguration& configuration, std::string_view key, int fallback);
// "True" without regard to case (the sender keys).
bool ReadSwitch(const CConfiguration& configuration, std::string_view key);
// Exactly "True" ("UseDomainFilter", "NortonConflictFix").
bool ReadExactSwitch(const CConfiguration& configuration, std::string_view key);
// Any non-empty value ("BeingUnregistered").
bool ReadPresence(const CConfiguration& configuration, std::string_view key);

// "SendMethod" with the empty value read as kDefaultSendMethod.
std::string SendMethodOrDefault(std::string_view sendMethod);

} // namespace SendDaemon
