/*
 * Delivers a message straight to the mail exchangers of its recipients, one copy per recipient.
 * SendMessage walks the recipients under one deadline and skips those the ledger has settled;
 * DeliverToRecipient finds the exchangers, TryExchangers and TryExchanger go through the hosts and
 * their addresses, and Attempt runs one session of the embedded sender inner_ on a temporary
 * settings file. Verdicts travel up as Outcome values, while their wording travels as the calling
 * thread's last error. Classify reads the state that the last session left in inner_'s client, so
 * it has to be called before another session starts.
 */
#include "senddaemon/DirectMessageSender.h"

#include "mime/MimeHeader.h"
#include "senddaemon/Configuration.h"
#include "senddaemon/ConfigurationKeys.h"
#include "senddaemon/DirectDeliveryLedger.h"
#include "senddaemon/DnsCaresClient.h"
#include "senddaemon/ExchangerAddress.h"
#include "senddaemon/SenderLog.h"
#include "utility/address/EmailAddressList.h"
#include "utility/files/TempFolder.h"
#include "utility/files/TempFoldersGuard.h"
#include "utility/files/TempNames.h"
#include "utility/log/DebugTrace.h"
#include "utility/net/PermanentFailure.h"
#include "utility/runtime/LastError.h"
#include "utility/text/AsciiCase.h"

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

constexpr const char* kNotDelivered = "Could not deliver the message directly.";

// What stays the same when the job sends the message again: its recipient's id (or the
// message's own id), its envelope and its subject.
std::string LedgerKey(const CMimeHeader& header, const std::string& from, const std::string& recipients)
{
    std::string id = header.GetValue("X-Zqk-Recipient-Id");
    if (id.empty())
        id = header.GetValue("Message-ID");
    // Without an id the empty key makes the ledger ignore the message: nothing is found or
    // recorded, and a later attempt goes to all its recipients again.
    if (id.empty())
        return "";
    return id + '\n' + from + '\n' + recipients + '\n' + header.GetValue("Subject");
}

// Every wait of the embedded sender's client ends by the message's deadline.
class MessageDeadline {
public:
    // Lasts for one SendMessage call; the destructor clears the deadline on every way out, so that
    // it does not cut short the next message.
    MessageDeadline(CSmtpClient& client, std::chrono::steady_clock::time_point deadline) : client_(client)
    {
        client_.SetDeadline(deadline);
    }
    ~MessageDeadline() { client_.ClearDeadline(); }
    MessageDeadline(const MessageDeadline&) = delete;
    MessageDeadline& operator=(const MessageDeadline&) = delete;

private:
    CSmtpClient& client_;
};

} // namespace

// What the exchangers of one recipient said so far.
struct CDirectMessageSender::Attempts {
    bool accepted = false;
    // Set when a server got the message data but gave no reply; no further exchanger is then
    // tried.
    bool maybeDelivered = false;
    bool forGood = false;    // the last server that refused did so for good
    std::string lastRefusal; // its words, or why an exchanger was not tried
};

CDirectMessageSender::CDirectMessageSender()
    : CDirectMessageSender(std::make_unique<CMxRecordEnumerator>(), kSmtpPort)
{
}

// A null ledger selects the process's own. A ledger passed in is used by reference, so it must
// outlive the sender.
CDirectMessageSender::CDirectMessageSender(std::unique_ptr<IMxRecordEnumerator> enumerator, int exchangerPort,
                                           DirectDeliveryLedger* ledger)
    : CMessageSender(true), enumerator_(std::move(enumerator)), inner_(false), exchangerPort_(exchangerPort),
      ledger_(ledger ? *ledger : GetDirectDeliveryLedger())
{
}

CDirectMessageSender::~CDirectMessageSender()
{
    // Has to happen here: by the time the base destructor runs, enumerator_ and inner_ are already
    // destroyed.
    StopThread();
}

bool CDirectMessageSender::Cancel()
{
    // The embedded sender's flag first: the base waits for the delivery under way, which this
    // makes stop at once.
    bool inner = inner_.Cancel();
    // The base call stands left of && so that it runs even when the embedded sender's Cancel
    // returned false.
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
        // Saved before the calls below, which may replace the last error.
        std::string reason = GetLastErrorMessage();
        LogError(InternalErrorText());
        SetLastErrorMessage("The message \"%s\" cannot be read: %s", file.c_str(), reason.c_str());
        return false;
    }
    const std::string key = LedgerKey(header, from, recipients);
    const DirectDeliveryLedger::Settled settled = ledger_.Find(key);
    // One allowance for the whole message, not per recipient. An absent Timeout counts as 30
    // seconds, and the message then gets kTimeoutsPerMessage times 30.
    const auto timeout = std::chrono::seconds(ReadCount(configuration, Keys::Timeout, kDefaultSmtpTimeout));
    const Clock::time_point deadline = Clock::now() + kTimeoutsPerMessage * timeout;
    MessageDeadline bound(inner_.GetClient(), deadline);
    // Each recipient receives a copy of its own; the message counts as sent only when all did.
    std::vector<std::string> failures;
    std::string lastReason;
    std::size_t count = 0;
    for (const EmailAddress& entry : EmailAddressList(recipients)) {
        std::string address = entry.GetAddress();
        if (address.empty())
            continue;
        ++count;
        auto known = settled.find(ToLowerAscii(address));
        // Stands for the cancelled and timed-out cases below: they are not recorded, so the next
        // attempt tries these recipients again.
        Outcome outcome = Outcome::RefusedForNow;
        if (known != settled.end() && known->second == DirectDeliveryLedger::Outcome::Accepted) {
            LogDebug(FormatSenderText("%s accepted the message in an earlier attempt.", address.c_str()));
            continue;
        }
        // The ledger keeps the verdict but not the server's words, hence the general text.
        if (known != settled.end()) {
            SetLastErrorText("refused in an earlier attempt");
            outcome = Outcome::RefusedForGood;
        } else if (IsCancelRequested()) {
            SetLastErrorText("User cancel");
        } else if (Clock::now() >= deadline) {
            SetLastErrorText("The time allowed for this message ran out.");
        } else {
            outcome = DeliverToRecipient(configuration, from, address, file, deadline);
        }
        if (outcome == Outcome::Accepted) {
            ledger_.Record(key, address, DirectDeliveryLedger::Outcome::Accepted);
            continue;
        }
        lastReason = GetLastErrorMessage();
        if (outcome == Outcome::RefusedForGood) {
            ledger_.Record(key, address, DirectDeliveryLedger::Outcome::RefusedForGood);
            lastReason = FailedForGood(lastReason);
        }
        failures.push_back(address + ": " + lastReason);
    }
    if (count == 0) {
        SetLastErrorMessage("The message has no recipients: \"%s\"", recipients.c_str());
        return false;
    }
    // With recipients A, B and C and only C refused for now, A and B stay in the ledger and the
    // call fails; the next attempt contacts C alone, and once C accepts, nothing is left to
    // remember.
    if (failures.empty()) {
        ledger_.Forget(key);
        return true;
    }
    // The count includes recipients accepted earlier: with one of three still open the text says
    // "1 of 3". A lone recipient's reason is given without the address.
    if (count > 1)
        SetLastErrorMessage("The message could not be delivered to %zu of %zu recipients: %s", failures.size(),
                            count, JoinFailures(failures).c_str());
    else
        SetLastErrorText(lastReason);
    return false;
}

CDirectMessageSender::Outcome CDirectMessageSender::DeliverToRecipient(CConfiguration& account,
                                                                       const std::string& from,
                                                                       const std::string& address,
                                                                       const std::string& file,
                                                                       Clock::time_point deadline)
{
    std::string dnsServer = ReadText(account, Keys::DnsHostAddress);
    std::vector<std::string> hosts;
    Outcome outcome = Outcome::RefusedForNow;
    if (enumerator_->Enumerate(address, dnsServer, false, hosts)) {
        std::string domain;
        if (hosts.empty() && GetAddressDomain(address, domain))
            hosts.push_back(domain); // no MX host: the domain's own address (RFC 5321 5.1)
        // Keeps the front of the list in the order the enumerator gave it. The list can also still
        // be empty, when no domain could be taken from the address; TryExchangers then reports a
        // refusal for now.
        if (hosts.size() > kMostExchangers) {
            LogWarning(FormatSenderText("%s has %zu mail exchangers; only the first %zu are tried.",
                                        address.c_str(), hosts.size(), kMostExchangers));
            hosts.resize(kMostExchangers);
        }
        outcome = TryExchangers(account, hosts, from, address, file, deadline);
    } else if (IsFailedForGood(GetLastErrorMessage())) {
        return Outcome::RefusedForGood; // a domain that has no form DNS could be asked for
    } else {
        // A failed lookup says nothing about the recipient, so the outcome stays RefusedForNow and
        // the fallback below is still open.
        std::string text = FormatSenderText("Unable to read MX record using the following DNS server: \"%s\". %s",
                                            dnsServer.c_str(), GetLastErrorMessage().c_str());
        LogError(text);
        SetLastErrorText(text);
    }
    // A copy that may have arrived goes nowhere else now, not even to the account's server.
    if (outcome == Outcome::MaybeDelivered)
        return Outcome::RefusedForNow;
    // Only an undecided recipient goes to the account's server: an accepted copy would be doubled,
    // and a refusal for good stands.
    if (outcome != Outcome::RefusedForNow || !ReadSwitch(account, Keys::DnsUseFallback) || IsCancelRequested())
        return outcome;
    LogInfo(FormatSenderText("Sending to %s through the account's server \"%s\".", address.c_str(),
                             ReadText(account, Keys::HostName).c_str()));
    // Clears what the last exchanger left behind, or a failure before this session starts would be
    // classified by that exchanger's reply. This result may be MaybeDelivered; SendMessage treats
    // that as a failure for now.
    inner_.GetClient().ForgetOutcome();
    return Classify(inner_.SendMessage(account, from, address, file));
}

CDirectMessageSender::Outcome CDirectMessageSender::TryExchangers(CConfiguration& account,
                                                                  const std::vector<std::string>& hosts,
                                                                  const std::string& from,
                                                                  const std::string& address,
                                                                  const std::string& file, Clock::time_point deadline)
{
    // Shared by all hosts, so the last server to refuse decides: for good and then for now ends as
    // RefusedForNow, the reverse order as RefusedForGood. A host that cannot be reached changes
    // nothing.
    Attempts attempts;
    for (const std::string& host : hosts) {
        if (IsCancelRequested() || Clock::now() >= deadline)
            break;
        TryExchanger(account, host, from, address, file, deadline, attempts);
        if (attempts.accepted)
            return Outcome::Accepted;
        if (attempts.maybeDelivered) {
            SetLastErrorMessage("The exchanger \"%s\" took the message but did not confirm it; it may have been "
                                "delivered, so it is tried again later and sent to no other exchanger now.",
                                host.c_str());
            return Outcome::MaybeDelivered;
        }
    }
    if (attempts.forGood) {
        SetLastErrorText(attempts.lastRefusal);
        return Outcome::RefusedForGood;
    }
    // The refusal text is empty when no server refused and no address was skipped, for example
    // when no connection could be made; those errors are only in the log.
    SetLastErrorText(attempts.lastRefusal.empty() ? std::string(kNotDelivered)
                                                  : kNotDelivered + (" " + attempts.lastRefusal));
    return Outcome::RefusedForNow;
}

// Each address of the exchanger in turn, through the account's DNS server when it names one, so
// that MX hosts and their addresses come from the same place.
void CDirectMessageSender::TryExchanger(CConfiguration& account, const std::string& host, const std::string& from,
                                        const std::string& address, const std::string& file,
                                        Clock::time_point deadline, Attempts& attempts)
{
    std::vector<std::string> addresses;
    // A failed lookup leaves attempts untouched, so the next host gets its turn.
    if (!DnsCaresClient(ReadText(account, Keys::DnsHostAddress)).QueryAddresses(host, addresses)) {
        LogWarning(FormatSenderText("Direct delivery to %s through \"%s\" failed: %s", address.c_str(), host.c_str(),
                                    GetLastErrorMessage().c_str()));
        return;
    }
    const bool allowLocal = ReadSwitch(account, Keys::AllowLocalExchangers);
    for (const std::string& server : addresses) {
        if (IsCancelRequested() || Clock::now() >= deadline)
            return;
        std::string kind = LocalAddressKind(server);
        if (!kind.empty() && !allowLocal) {
            attempts.lastRefusal = FormatSenderText("The exchanger \"%s\" has the %s address %s, where no mail is "
                                                    "delivered.",
                                                    host.c_str(), kind.c_str(), server.c_str());
            LogWarning(FormatSenderText("Direct delivery to %s: %s", address.c_str(), attempts.lastRefusal.c_str()));
            continue;
        }
        // Classify must follow at once, since the next Attempt forgets this session's outcome.
        Outcome outcome = Classify(Attempt(account, server, from, address, file));
        if (outcome == Outcome::Accepted) {
            attempts.accepted = true;
            return;
        }
        std::string error = GetLastErrorMessage();
        LogWarning(FormatSenderText("Direct delivery to %s through \"%s\" (%s) failed: %s", address.c_str(),
                                    host.c_str(), server.c_str(), error.c_str()));
        if (outcome == Outcome::MaybeDelivered) {
            attempts.maybeDelivered = true;
            return;
        }
        // Only a server's own reply changes the verdict: if one address refuses for good and the
        // next cannot be reached, forGood stays true. Even then the remaining addresses are tried,
        // as one of them may accept.
        if (inner_.GetClient().RefusingReply() != 0) {
            attempts.forGood = outcome == Outcome::RefusedForGood;
            attempts.lastRefusal = error;
        }
    }
}

CDirectMessageSender::Outcome CDirectMessageSender::Classify(bool sent) const
{
    if (sent)
        return Outcome::Accepted;
    const CSmtpClient& client = inner_.GetClient();
    // Asked before the refusal: without a reply to the data nobody knows whether the message
    // arrived, and calling it a plain failure would let a second copy go elsewhere.
    if (client.DataSentWithoutReply())
        return Outcome::MaybeDelivered;
    return client.LastFailedForGood() ? Outcome::RefusedForGood : Outcome::RefusedForNow;
}

bool CDirectMessageSender::Attempt(CConfiguration& account, const std::string& server, const std::string& from,
                                   const std::string& address, const std::string& file)
{
    // The attempt's settings live in a folder of their own, removed however the attempt ends. A
    // kill -9 during the attempt leaves that folder in the temporary folder: a few settings, never
    // a credential (none is copied), and nothing that is read again.
    inner_.GetClient().ForgetOutcome(); // a failure before the session must not read as the last one's
    // Declared first, so it is destroyed last, after attempt and the paths. The folder is added
    // right after it is made, so that each later return removes it.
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
    // Only attempt is passed on, so the session knows the server's address and port but no login
    // of the account.
    return inner_.SendMessage(attempt, from, address, file);
}

} // namespace SendDaemon
