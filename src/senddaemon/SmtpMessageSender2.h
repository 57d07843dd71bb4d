// SendDaemon::SmtpMessageSender2, registered as "SmtpMessageSender2": the older SMTP sender, which
// accounts taken over from the older data format carry; it also does the SMTP work of direct
// delivery. It is a template over the client it drives step by step: CSmtpClient (our line
// client) for real mail, CMockSmtpClient for a sender that talks to nobody.
//
// It keeps one connection per host across messages (tested with RSET before each message,
// closed after "MaxMessagesPerConnection" messages, on request or when "HostName" changes),
// secures it with STARTTLS when "SecureConnection" is on, logs in when "Authorization" is on,
// may log in to a POP3 server first ("PopAuth"), may ask the server for no delivery status
// notifications ("TurnOffDeliveryNotifications"), and sends a cleaned copy of each message: a
// fixed list of header fields (never "BCC"; the envelope alone carries those recipients), then a
// "referral" header when the account's "ReferralHeader" is set, then the body unchanged.
//
// A Client offers: EnableSecureConnection(bool), Connect(host, port, timeout), Disconnect(),
// Reset(), GetExtendedOptions(SmtpServerOffers&), AuthenticateUser(login, password),
// SetDeliveryOptions(), EnableTrace(path), DisableTrace(), SendMessage(from, recipients, path,
// cancel check), GetErrorText() and a kName.
#pragma once

#include "senddaemon/Configuration.h"
#include "senddaemon/MessageSender.h"
#include "senddaemon/PopClient.h"

#include <atomic>
#include <memory>
#include <string>

namespace SendDaemon {

template <typename Client> class SmtpMessageSender2 : public CMessageSender {
public:
    static constexpr const char* kName = "SmtpMessageSender2";

    // Without `startThread` the sender is driven directly on its owner's worker (direct
    // delivery). The POP3 client serves "PopAuth"; null means our own on port 110.
    explicit SmtpMessageSender2(bool startThread, std::unique_ptr<IPopClient> popClient = nullptr);
    ~SmtpMessageSender2() override;

    bool SendMessage(CConfiguration& configuration, const std::string& from,
                     const std::string& recipients, const std::string& file) override;
    // Busy: the connection closes after the message under way; idle: at once on the worker.
    bool RequestDisconnect() override;
    std::string GetName() const override { return kName; }
    void DoDisconnect() override { Disconnect(); }
    // "[<thread id>] <text>".
    void LogDebug(const std::string& text) override;

    Client& GetClient() { return client_; }
    const Client& GetClient() const { return client_; }

private:
    bool DoSend();
    bool Connect();
    bool OpenConnection(const std::string& host, int port, int timeout);
    bool LogIn();
    void PopBeforeSmtp();
    void AskForNoDeliveryNotifications();
    void SetUpTrace();
    bool Reset();
    void Disconnect();
    bool Transfer();
    bool WriteAndTransmit(const std::string& hostName, const std::string& cleanedCopy);
    void KeepDebugCopies(const std::string& cleanedCopy);
    // The client's failure text (or "Unknown error") as the last error; false.
    bool ClientFailed();

    std::string connectedHost_;
    std::string file_;
    std::string from_;
    std::string recipients_;
    CConfiguration configuration_;
    Client client_;
    std::unique_ptr<IPopClient> popClient_;
    int messagesOnConnection_ = 0;
    std::atomic<bool> disconnectAfterSend_{false};
};

// Defined for CSmtpClient (SmtpMessageSender2Client.h) and CMockSmtpClient (MockSmtpClient.h).

} // namespace SendDaemon
