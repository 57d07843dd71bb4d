// The SMTP connection as the SMTP sender sees it: connect with optional STARTTLS and login, send
// one message file to its recipients, reset between messages, disconnect. Every operation that
// returns bool leaves the calling thread's last-error text on failure and clears it on success.
#pragma once

#include "utility/net/SocketLogger.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace SendDaemon {

class ISmtpClient {
public:
    // Asked during a transfer; zero stops it ("Aborted by user.").
    using CancelCheck = std::function<int()>;

    virtual ~ISmtpClient() = default;
    // STARTTLS with certificate checks for the next connection.
    virtual void EnableSecureConnection(bool on) = 0;
    // An empty login means no authentication. The timeout (seconds) bounds the connect and
    // every reply, and four times it the whole opening of the session.
    virtual bool Connect(const std::string& host, int port, int timeoutSeconds, const std::string& login,
                         const std::string& password) = 0;
    // Asked while Connect and Reset wait (name lookup, connect, greeting, EHLO, STARTTLS, AUTH);
    // zero stops them ("Aborted by user."). Empty: never stops.
    virtual void SetStopCheck(CancelCheck stopCheck) = 0;
    // Closes the socket; no QUIT.
    virtual bool Disconnect() = 0;
    // One transaction: MAIL FROM, one RCPT TO per address of `recipients` (separated by commas,
    // tabs or line ends), DATA with the file's lines.
    virtual bool SendMessage(const std::string& from, const std::string& recipients,
                             const std::filesystem::path& file, CancelCheck cancelCheck) = 0;
    // The same transaction with the message's text held in memory.
    virtual bool SendMessageText(const std::string& from, const std::string& recipients, std::string_view text,
                                 CancelCheck cancelCheck) = 0;
    // RSET: true when the open connection can take the next message.
    virtual bool Reset() = 0;

    // What ResetAndSendMessageText came to.
    enum class ResetSendOutcome { ResetRefused, Sent, Failed };
    // Reset, then SendMessageText, on the kept connection. ResetRefused: the connection cannot
    // take the message and none of it went out (the caller opens a new connection); Sent and
    // Failed as SendMessageText's result. A client may send RSET together with the envelope.
    virtual ResetSendOutcome ResetAndSendMessageText(const std::string& from, const std::string& recipients,
                                                     std::string_view text, CancelCheck cancelCheck)
    {
        if (!Reset())
            return ResetSendOutcome::ResetRefused;
        return SendMessageText(from, recipients, text, std::move(cancelCheck)) ? ResetSendOutcome::Sent
                                                                                : ResetSendOutcome::Failed;
    }
    // Takes the protocol-trace sink; null means none. The previous one is deleted.
    virtual void SetLogger(std::unique_ptr<Utility::SocketLogger> logger) = 0;
    // Certificate and host-name checks for STARTTLS, on by default; off only by an account's
    // explicit choice.
    virtual void SetVerifyCertificates(bool verify) = 0;
};

} // namespace SendDaemon
