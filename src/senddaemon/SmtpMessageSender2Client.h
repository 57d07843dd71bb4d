// SendDaemon::CSmtpClient: the SMTP client that the older SMTP sender (and direct delivery through
// it) drives one session step at a time: connect (with STARTTLS when asked), look at what the
// server offers, log in, ask for no delivery status notifications, reset between messages, send
// a file. It runs on our own line client (SmtpClientImpl).
//
// Every operation that returns bool keeps the text of its failure for GetErrorText(); it is also
// the calling thread's last error, except after Disconnect, which leaves the last error alone.
#pragma once

#include "senddaemon/SmtpClient.h"
#include "senddaemon/SmtpClientImpl.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace SendDaemon {

// What the server of an open session offers.
struct SmtpServerOffers {
    bool authentication = false;        // a login mechanism this client speaks
    bool deliveryNotifications = false; // DSN (RFC 3461)
};

class CSmtpClient {
public:
    static constexpr const char* kName = "CSmtpClient";

    // STARTTLS with certificate checks for the next connections.
    void EnableSecureConnection(bool on);
    // Asked while Connect and Reset wait; zero stops them.
    void SetStopCheck(const ISmtpClient::CancelCheck& stopCheck) { client_.SetStopCheck(stopCheck); }
    // See SmtpClientImpl: the last code, a failure for good, a message sent without a reply, a bound
    // on every wait.
    int LastCode() const { return client_.LastCode(); }
    int RefusingReply() const { return client_.RefusingReply(); }
    bool LastFailedForGood() const { return client_.LastFailedForGood(); }
    bool DataSentWithoutReply() const { return client_.DataSentWithoutReply(); }
    void ForgetOutcome() { client_.ForgetOutcome(); }
    void SetDeadline(std::chrono::steady_clock::time_point deadline) { client_.SetDeadline(deadline); }
    void ClearDeadline() { client_.ClearDeadline(); }
    // Greeting and EHLO (HELO when EHLO is refused and TLS is off), STARTTLS when on. Closes a
    // connection that is open first.
    bool Connect(const std::string& host, int port, int timeoutSeconds);
    void Disconnect();
    // RSET; false when no connection is open or the server refuses.
    bool Reset();
    bool GetExtendedOptions(SmtpServerOffers& offers);
    bool AuthenticateUser(const std::string& login, const std::string& password);
    // Asks that no delivery status notification be sent for the messages of this connection.
    bool SetDeliveryOptions();
    // The protocol trace of the next connections goes to the file (appended); credentials never.
    void EnableTrace(const std::filesystem::path& file);
    void DisableTrace();
    bool SendMessage(const std::string& from, const std::string& recipients,
                     const std::filesystem::path& file, const ISmtpClient::CancelCheck& cancelCheck);
    // The text of the last failure ("" when the last operation succeeded).
    const std::string& GetErrorText() const { return errorText_; }

private:
    bool Keep(bool succeeded);

    SmtpClientImpl client_;
    std::string errorText_;
};

} // namespace SendDaemon
