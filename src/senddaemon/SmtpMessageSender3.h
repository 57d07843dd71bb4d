// SendDaemon::CSmtpMessageSender3: the SMTP sender of accounts that name "SmtpMessageSender3"
// (the default for SMTP accounts). It keeps its connection open from one message to the next
// while the account's server stays the same (testing it with RSET first, sent with the envelope
// to a server that pipelines), logs in with the account's credentials, over STARTTLS when the
// account asks for it, optionally after a POP-before-SMTP login, and sends each message as a
// cleaned copy that carries only the headers a recipient should see; the copy is made in memory
// from one read of the file. In debug mode it appends a protocol trace per worker thread and
// keeps a copy of every sent message in the debug folder.
//
// Runs on its worker thread (MessageSender.h); only RequestDisconnect is called from others.
#pragma once

#include "senddaemon/Configuration.h"
#include "senddaemon/MessageSender.h"
#include "senddaemon/SmtpClient.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace SendDaemon {

class IPopClient;

class CSmtpMessageSender3 final : public CMessageSender {
public:
    static constexpr const char* kName = "SmtpMessageSender3";
    // The headers the transmitted copy keeps, in this order. "Auto-Submitted" goes out so that
    // other responders do not answer our automatic replies (RFC 3834); the identifier and
    // threading fields, "Precedence" and the list fields (RFC 2369, 2919, 8058) so that providers
    // take list mail for what it is and readers offer to unsubscribe.
    static constexpr std::array<std::string_view, 29> kKeptHeaders = {
        "From", "To", "Reply-To", "Subject", "CC", "Date", "Message-ID", "In-Reply-To", "References",
        "X-Mailer", "Content-Type", "Content-Transfer-Encoding", "MIME-Version", "X-Loop", "X-WQ-Loop",
        "X-Priority", "X-Gateway-From", "X-Gateway", "Sender", "Auto-Submitted", "Precedence", "List-Id",
        "List-Unsubscribe", "List-Unsubscribe-Post", "List-Subscribe", "List-Help", "List-Post",
        "List-Owner", "List-Archive"};

    // Takes both clients; the worker thread is started at once.
    CSmtpMessageSender3(std::unique_ptr<ISmtpClient> client, std::unique_ptr<IPopClient> popClient);
    ~CSmtpMessageSender3() override;

    bool SendMessage(CConfiguration& configuration, const std::string& from, const std::string& recipients,
                     const std::string& file) override;
    // Closes the connection now when idle, else once the message under way is sent.
    bool RequestDisconnect() override;
    std::string GetName() const override;
    void DoDisconnect() override;

private:
    // What the open connection was made with; a message for another account setting needs a new one.
    struct ConnectionIdentity {
        std::string host;
        int port = 0;
        bool secure = false;
        bool verifyCertificates = true;
        std::string login;
        bool Matches(const ConnectionIdentity& other) const;
    };
    // The account's settings as read once at the start of a message.
    struct MessageSettings {
        ConnectionIdentity connection;
        int timeout = 0;
        int maxMessagesPerConnection = 0;
        bool popAuth = false;
        bool debugMode = false;
        std::string debugFolder;
    };

    bool SendMessageImpl(const std::string& from, const std::string& recipients, const std::string& file);
    MessageSettings ReadSettings() const;
    void SetUpTrace();
    // The open connection was made with the message's settings (whether the server still takes
    // messages on it is asked with RSET as the message goes out).
    bool IsConnectionKept() const;
    bool OpenConnection();
    bool PopAuthenticate();
    bool ReadCleanedMessage(const std::string& file, std::string& cleaned);
    // What follows the transfer: the result's texts, the debug copy, the connection's count.
    bool Transmitted(bool sent, const std::string& file);
    ISmtpClient::CancelCheck CancelCheck();
    void Disconnect();
    bool OptionalSaveToDebugDir(const std::string& file);
    // Debug lines go through here; whether they are written is asked once per message.
    void Debug(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::unique_ptr<ISmtpClient> client_;
    std::unique_ptr<IPopClient> popClient_;
    CConfiguration configuration_; // on the account's file of the message being sent
    MessageSettings settings_;      // of the message being sent
    bool debugLines_ = false;       // debug lines are logged during this message
    ConnectionIdentity connected_;  // host empty: no connection open
    int messagesOnConnection_ = 0;
    bool lastSendSucceeded_ = false;
    bool tracing_ = false; // a trace file is the client's logger
    std::atomic<bool> disconnectRequested_{false};
};

} // namespace SendDaemon
