// SendDaemon::CDirectMessageSender, registered as "DirectMessageSender": delivers each recipient's
// copy straight to the mail exchangers of the recipient's domain, one SMTP session per attempt
// through an embedded older SMTP sender. With "DnsUseFallback" a recipient that cannot be reached
// directly is sent through the account's own server with all its settings (STARTTLS and login
// included).
//
// The exchangers are the domain's MX hosts in preference order, at most kMostExchangers of them,
// or the domain itself when it has no MX host (RFC 5321 5.1). When the account names a DNS server
// ("DnsHostAddress"), that server answers both the MX lookup and the addresses of the exchangers;
// otherwise the system's resolvers do. An exchanger address on loopback, unspecified, link-local
// or private networks is refused unless the account allows it ("AllowLocalExchangers").
//
// Each recipient ends accepted, refused for now, or refused for good (the exchangers' last word
// was a reply saying the recipient's mailbox does not exist or is disabled: RecipientRefusal.h). An exchanger that took the whole message but never answered may have
// delivered it: that recipient fails for now and its copy goes to no other host in this attempt.
// A message counts as delivered only when every recipient accepted it; the error names those who
// did not and says which failed for good. The recipients settled in one attempt are remembered
// (DirectDeliveryLedger.h), so the next attempt of the same message goes only to those still open.
// All recipients of one message share a time bound of kTimeoutsPerMessage time-outs.
#pragma once

#include "senddaemon/MessageSender.h"
#include "senddaemon/MxRecordEnumerator.h"
#include "senddaemon/SmtpMessageSender2.h"
#include "senddaemon/SmtpMessageSender2Client.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace SendDaemon {

class DirectDeliveryLedger;

class CDirectMessageSender : public CMessageSender {
public:
    static constexpr const char* kName = "DirectMessageSender";
    static constexpr int kSmtpPort = 25;
    static constexpr std::size_t kMostExchangers = 10;
    static constexpr int kTimeoutsPerMessage = 10;

    CDirectMessageSender();
    // The MX lookup to use and the port the exchangers listen on (tests run them elsewhere); the
    // ledger is the process's own unless one is given (not owned, outlives the sender).
    CDirectMessageSender(std::unique_ptr<IMxRecordEnumerator> enumerator, int exchangerPort,
                         DirectDeliveryLedger* ledger = nullptr);
    ~CDirectMessageSender() override;

    bool SendMessage(CConfiguration& configuration, const std::string& from,
                     const std::string& recipients, const std::string& file) override;
    bool RequestDisconnect() override { return inner_.RequestDisconnect(); }
    std::string GetName() const override { return kName; }
    // Also stops the transfer under way in the embedded sender.
    bool Cancel() override;
    void ResetCancel() override;

private:
    enum class Outcome {
        Accepted,
        RefusedForNow,
        RefusedForGood,
        MaybeDelivered, // the data went out, no reply came: no other host may have it now
    };
    using Clock = std::chrono::steady_clock;
    struct Attempts; // what the exchangers of one recipient said so far

    Outcome DeliverToRecipient(CConfiguration& account, const std::string& from, const std::string& address,
                               const std::string& file, Clock::time_point deadline);
    Outcome TryExchangers(CConfiguration& account, const std::vector<std::string>& hosts, const std::string& from,
                          const std::string& address, const std::string& file, Clock::time_point deadline);
    void TryExchanger(CConfiguration& account, const std::string& host, const std::string& from,
                      const std::string& address, const std::string& file, Clock::time_point deadline,
                      Attempts& attempts);
    bool Attempt(CConfiguration& account, const std::string& server, const std::string& from,
                 const std::string& address, const std::string& file);
    Outcome Classify(bool sent) const;

    std::unique_ptr<IMxRecordEnumerator> enumerator_;
    SmtpMessageSender2<CSmtpClient> inner_;
    const int exchangerPort_;
    DirectDeliveryLedger& ledger_;
};

} // namespace SendDaemon
