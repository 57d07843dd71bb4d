// SendDaemon::CDirectMessageSender, registered as "DirectMessageSender": delivers each recipient's
// copy straight to the mail exchangers of the recipient's domain (MX hosts in order, then the
// domain itself), one SMTP session per attempt through an embedded older SMTP sender. With
// "DnsUseFallback" a recipient that cannot be reached directly is sent through the account's own
// server with all its settings (STARTTLS and login included).
//
// When the account names a DNS server ("DnsHostAddress"), that server answers both the MX lookup
// and the addresses of the exchangers; otherwise the system's resolvers do. A message counts as
// delivered only when every recipient received it; the error names those who did not.
#pragma once

#include "senddaemon/MessageSender.h"
#include "senddaemon/MxRecordEnumerator.h"
#include "senddaemon/SmtpMessageSender2.h"
#include "senddaemon/SmtpMessageSender2Client.h"

#include <memory>
#include <string>

namespace SendDaemon {

class CDirectMessageSender : public CMessageSender {
public:
    static constexpr const char* kName = "DirectMessageSender";
    static constexpr int kSmtpPort = 25;

    CDirectMessageSender();
    // The MX lookup to use and the port the exchangers listen on (tests run them elsewhere).
    CDirectMessageSender(std::unique_ptr<IMxRecordEnumerator> enumerator, int exchangerPort);
    ~CDirectMessageSender() override;

    bool SendMessage(CConfiguration& configuration, const std::string& from,
                     const std::string& recipients, const std::string& file) override;
    bool RequestDisconnect() override { return inner_.RequestDisconnect(); }
    std::string GetName() const override { return kName; }
    // Also stops the transfer under way in the embedded sender.
    bool Cancel() override;
    void ResetCancel() override;

private:
    bool DeliverToRecipient(CConfiguration& account, const std::string& from, const std::string& address,
                            const std::string& file);
    bool TryExchangers(CConfiguration& account, const std::vector<std::string>& hosts, const std::string& from,
                       const std::string& address, const std::string& file);
    bool TryExchanger(CConfiguration& account, const std::string& host, const std::string& from,
                      const std::string& address, const std::string& file);
    bool Attempt(CConfiguration& account, const std::string& server, const std::string& from,
                 const std::string& address, const std::string& file);

    std::unique_ptr<IMxRecordEnumerator> enumerator_;
    SmtpMessageSender2<CSmtpClient> inner_;
    const int exchangerPort_;
};

} // namespace SendDaemon
