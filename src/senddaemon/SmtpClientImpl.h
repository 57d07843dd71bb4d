// ISmtpClient over our own SMTP client: a LineConnection with STARTTLS, AUTH and the message
// transaction. Failures become client codes (utility/net/ClientCodes.h) whose text, followed by
// " Details: " and the server's last reply line when there was one, is the last-error text.
//
// Beyond ISmtpClient, a sender that takes the session step by step may connect without a login,
// look at what the server offers, log in afterwards and ask for no delivery status notifications.
#pragma once

#include "senddaemon/SmtpClient.h"
#include "senddaemon/SmtpConversation.h"
#include "utility/net/LineConnection.h"

namespace SendDaemon {

class SmtpMessageLines;

class SmtpClientImpl final : public ISmtpClient {
public:
    SmtpClientImpl();
    ~SmtpClientImpl() override;

    void EnableSecureConnection(bool on) override;
    bool Connect(const std::string& host, int port, int timeoutSeconds, const std::string& login,
                 const std::string& password) override;
    bool Disconnect() override;
    bool SendMessage(const std::string& from, const std::string& recipients, const std::filesystem::path& file,
                     CancelCheck cancelCheck) override;
    bool Reset() override;
    void SetLogger(std::unique_ptr<Utility::SocketLogger> logger) override;
    void SetVerifyCertificates(bool verify) override;

    // What the server of the open session offers (its last EHLO reply; nothing after HELO).
    const SmtpExtensions& ServerExtensions() const { return extensions_; }
    // AUTH on the open session with a mechanism the server offers (SmtpAuth.h).
    bool Authenticate(const std::string& login, const std::string& password);
    // Every RCPT TO of this session asks for no delivery status notification (NOTIFY=NEVER,
    // RFC 3461); only for a server that offers DSN. A new connection starts without it.
    void SetNotifyNever(bool never) { notifyNever_ = never; }

private:
    // Greeting, EHLO (HELO), STARTTLS, EHLO again, AUTH.
    int OpenSession(const std::string& login, const std::string& password);
    int DoSend(const std::string& from, const std::string& recipients, const std::filesystem::path& file);
    int SendBody(SmtpMessageLines& lines);
    // Code 0: clears the last error, true. Otherwise the code goes to the trace and its text
    // (with the last reply) to the last error; false.
    bool Finish(int code);

    Utility::LineConnection connection_;
    std::unique_ptr<Utility::SocketLogger> logger_;
    std::string lastReply_;
    SmtpExtensions extensions_;
    bool secure_ = false;
    bool notifyNever_ = false;
};

} // namespace SendDaemon
