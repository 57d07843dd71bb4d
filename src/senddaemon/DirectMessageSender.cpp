#include "senddaemon/DirectMessageSender.h"

#include "mime/MimeHeader.h"
#include "senddaemon/Configuration.h"
#include "senddaemon/ConfigurationKeys.h"
#include "senddaemon/DnsCaresClient.h"
#include "senddaemon/SenderLog.h"
#include "utility/address/EmailAddressList.h"
#include "utility/files/TempFolder.h"
#include "utility/files/TempFoldersGuard.h"
#include "utility/files/TempNames.h"
#include "utility/log/DebugTrace.h"
#include "utility/runtime/LastError.h"
#include "utility/text/TrimText.h"

#include <unistd.h>

namespace SendDaemon {

namespace fs = std::filesystem;

namespace {

// The account's settings that an attempt at an exchanger keeps.
constexpr std::string_view kCopiedKeys[] = {Keys::Timeout, Keys::SendMethod, Keys::DebugMode, Keys::DebugModeDir,
                                            Keys::ReferralHeader};

// The settings of one attempt at one exchanger: no login, no POP3, no options, one message.
bool WriteAttemptSettings(const CConfiguration& account, CConfiguration& attempt, const std::string& server,
                          int port)
{
    for (std::string_view key : kCopiedKeys) {
        if (!attempt.SetValue(key, ReadText(account, key)))
            return false;
    }
    return attempt.SetValue(Keys::Port, std::to_string(port)) && attempt.SetValue(Keys::HostName, server) &&
           attempt.SetValue(Keys::MaxMessagesPerConnection, "1");
}

std::string JoinFailures(const std::vector<std::string>& failures)
{
    std::string text;
    for (const std::string& failure : failures)
        text += (text.empty() ? "" : "; ") + failure;
    return text;
}

} // namespace

CDirectMessageSender::CDirectMessageSender()
    : CDirectMessageSender(std::make_unique<CMxRecordEnumerator>(), kSmtpPort)
{
}

CDirectMessageSender::CDirectMessageSender(std::unique_ptr<IMxRecordEnumerator> enumerator, int exchangerPort)
    : CMessageSender(true), enumerator_(std::move(enumerator)), inner_(false), exchangerPort_(exchangerPort)
{
}

CDirectMessageSender::~CDirectMessageSender()
{
    StopThread();
}

bool CDirectMessageSender::Cancel()
{
    // The embedded sender's flag first: the base waits for the delivery under way, which this
    // makes stop at once.
    bool inner = inner_.Cancel();
    return CMessageSender::Cancel() && inner;
}

void CDirectMessageSender::ResetCancel()
{
    CMessageSender::ResetCancel();
    inner_.ResetCancel();
}

bool CDirectMessageSender::SendMessage(CConfiguration& configuration, const std::string& from,
                                       const std::string& recipients, const std::string& file)
{
    CMimeHeader header;
    if (!header.LoadFromFile(file)) {
        std::string reason = GetLastErrorMessage();
        LogError(InternalErrorText());
        SetLastErrorMessage("The message \"%s\" cannot be read: %s", file.c_str(), reason.c_str());
        return false;
    }
    // Each recipient receives a copy of its own; the message counts as sent only when all did.
    std::vector<std::string> failures;
    std::size_t count = 0;
    for (const EmailAddress& entry : EmailAddressList(recipients)) {
        std::string address = entry.GetAddress();
        if (address.empty())
            continue;
        ++count;
        if (IsCancelRequested())
            SetLastErrorText("User cancel");
        else if (DeliverToRecipient(configuration, from, address, file))
            continue;
        failures.push_back(address + ": " + GetLastErrorMessage());
    }
    if (count == 0) {
        SetLastErrorMessage("The message has no recipients: \"%s\"", recipients.c_str());
        return false;
    }
    if (failures.empty())
        return true;
    if (count > 1)
        SetLastErrorMessage("The message could not be delivered to %zu of %zu recipients: %s", failures.size(),
                            count, JoinFailures(failures).c_str());
    return false;
}

bool CDirectMessageSender::DeliverToRecipient(CConfiguration& account, const std::string& from,
                                              const std::string& address, const std::string& file)
{
    std::string dnsServer = ReadText(account, Keys::DnsHostAddress);
    std::vector<std::string> hosts;
    bool delivered = false;
    if (enumerator_->Enumerate(address, dnsServer, true, hosts)) {
        delivered = TryExchangers(account, hosts, from, address, file);
    } else {
        std::string text = FormatSenderText("Unable to read MX record using the following DNS server: \"%s\". %s",
                                            dnsServer.c_str(), GetLastErrorMessage().c_str());
        LogError(text);
        SetLastErrorText(text);
    }
    if (delivered || !ReadSwitch(account, Keys::DnsUseFallback))
        return delivered;
    LogInfo(FormatSenderText("Sending to %s through the account's server \"%s\".", address.c_str(),
                             ReadText(account, Keys::HostName).c_str()));
    return inner_.SendMessage(account, from, address, file);
}

bool CDirectMessageSender::TryExchangers(CConfiguration& account, const std::vector<std::string>& hosts,
                                         const std::string& from, const std::string& address,
                                         const std::string& file)
{
    for (const std::string& host : hosts) {
        if (IsCancelRequested())
            break;
        if (TryExchanger(account, host, from, address, file))
            return true;
        LogWarning(FormatSenderText("Direct delivery to %s through \"%s\" failed: %s", address.c_str(),
                                    host.c_str(), GetLastErrorMessage().c_str()));
    }
    SetLastErrorText("Could not deliver the message directly.");
    return false;
}

// Through the account's DNS server when it names one, so that MX hosts and their addresses come
// from the same place; else the host name goes to the system's resolver as it stands.
bool CDirectMessageSender::TryExchanger(CConfiguration& account, const std::string& host, const std::string& from,
                                        const std::string& address, const std::string& file)
{
    std::string dnsServer = ReadText(account, Keys::DnsHostAddress);
    if (TrimWhiteSpace(dnsServer).empty())
        return Attempt(account, host, from, address, file);
    std::vector<std::string> addresses;
    if (!DnsCaresClient(dnsServer).QueryAddresses(host, addresses))
        return false;
    for (const std::string& server : addresses) {
        if (Attempt(account, server, from, address, file))
            return true;
        if (IsCancelRequested())
            break;
    }
    return false;
}

bool CDirectMessageSender::Attempt(CConfiguration& account, const std::string& server, const std::string& from,
                                   const std::string& address, const std::string& file)
{
    // The attempt's settings live in a folder of their own, removed however the attempt ends. A
    // kill -9 during the attempt leaves that folder in the temporary folder: a few settings, never
    // a credential (none is copied), and nothing that is read again.
    CTempFoldersGuard guard;
    fs::path folder;
    fs::path settingsFile;
    if (!CreateTempDirNameEx(GetTempFolder(), folder))
        return false;
    guard.Add(folder);
    if (!CreateTempFileNameEx(folder, "cfg", settingsFile))
        return false;
    CConfiguration attempt(settingsFile);
    if (!WriteAttemptSettings(account, attempt, server, exchangerPort_)) {
        SetLastErrorText(InternalErrorText());
        return false;
    }
    DebugTrace("DirectMessageSender (%i) -> server: %s\n", static_cast<int>(gettid()), server.c_str());
    return inner_.SendMessage(attempt, from, address, file);
}

} // namespace SendDaemon
