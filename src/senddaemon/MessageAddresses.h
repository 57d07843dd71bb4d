// The envelope of a stored message, read from its header: the sender and recipients a dispatcher
// hands to a sender, and the account's domain filter over the recipients.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class CMimeHeader;

namespace SendDaemon {

class CConfiguration;

// The sender: "X-Zqk-Return-Path-Override", else "From", as the bare address of its first entry.
// The recipients: "X-Zqk-Recipient-Override", else "To", then the addresses of "CC" and "BCC",
// as bare addresses joined by ",". False with "Missing sender and/or recipient info." when
// either is empty, or with the reason when the header cannot be read.
bool ReadSenderAndRecipients(const std::filesystem::path& file, std::string& sender,
                             std::string& recipients);
// The same from a header already read.
bool SenderAndRecipientsOf(const CMimeHeader& header, std::string& sender, std::string& recipients);

// The list text with the addresses of the header's field appended, as formatted entries joined
// by ",".
std::string AddHeaderAddresses(const CMimeHeader& header, std::string_view fieldName,
                               std::string_view list);
// The bare addresses of the list joined by ",".
std::string NormalizeRecipients(std::string_view list);

// With "UseDomainFilter" exactly "True", the first recipient whose domain (the text after its
// first "@") equals an entry of "DomainFilter" (separated by ",", ";" or blanks; compared in
// ASCII form, without regard to case); "" when every recipient is allowed.
std::string FindRefusedDomain(const CConfiguration* configuration, std::string_view recipients);

} // namespace SendDaemon
