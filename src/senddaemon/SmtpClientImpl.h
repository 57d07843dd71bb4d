// ISmtpClient over our own SMTP client: a LineConnection with STARTTLS, AUTH and the message
// transaction. Failures become client codes (utility/net/ClientCodes.h) whose text, followed by
// " Details: " and the server's last reply line as it came when there was one, is the last-error
// text. Every 4xx reply is ClientCode::TemporaryRefusal, whichever step it refuses. A 5xx reply
// to a RCPT TO, to DATA or to the message whose enhanced statuses, on every line that carries
// one, say the recipient's address or mailbox does not exist or is disabled (RecipientRefusal.h),
// and a recipient whose address cannot be sent, fail for good (utility/net/PermanentFailure.h).
//
// The envelope's addresses go in ASCII: a domain written in another script in its IDNA form
// (utility/address/AsciiDomain.h); an address that has no such form fails with code 100 and the
// reason as its details.
//
// Beyond ISmtpClient, a sender that takes the session step by step may connect without a login,
// look at what the server offers, log in afterwards and ask for no delivery status notifications.
#pragma once

#include "senddaemon/SmtpClient.h"
#include "senddaemon/SmtpConversation.h"
#include "utility/net/LineConnection.h"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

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
    bool SendMessageText(const std::string& from, const std::string& recipients, std::string_view text,
                         CancelCheck cancelCheck) override;
    bool Reset() override;
    // With a server that offers PIPELINING, RSET goes in the envelope's write: one wait less.
    ResetSendOutcome ResetAndSendMessageText(const std::string& from, const std::string& recipients,
                                             std::string_view text, CancelCheck cancelCheck) override;
    void SetLogger(std::unique_ptr<Utility::SocketLogger> logger) override;
    void SetVerifyCertificates(bool verify) override;
    void SetStopCheck(CancelCheck stopCheck) override { stopCheck_ = std::move(stopCheck); }

    // The code of the last operation (0 for success), and the number of the server's reply that
    // refused it (0 when no reply refused it: success, no answer, a failure of our own).
    int LastCode() const { return lastCode_; }
    int RefusingReply() const { return refusingReply_; }
    // The last send failed for good, and its error text says so. Like the reply that refused it,
    // kept until the next send or connection: a disconnect does not clear it.
    bool LastFailedForGood() const { return failedForGood_; }
    // The last SendMessage sent the whole message and the end of its data, but no reply came:
    // the server may have taken it. Never a reason to hand the message to another server now.
    bool DataSentWithoutReply() const { return dataSentWithoutReply_; }
    // Clears the four above, as before any operation.
    void ForgetOutcome()
    {
        lastCode_ = 0;
        refusingReply_ = 0;
        failedForGood_ = false;
        dataSentWithoutReply_ = false;
    }
    // A moment no wait of this client may pass (for a caller's bound over many attempts);
    // ClearDeadline lifts it.
    void SetDeadline(std::chrono::steady_clock::time_point deadline) { connection_.SetDeadline(deadline); }
    void ClearDeadline() { connection_.ClearDeadline(); }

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
    // The transaction over lines that `openLines` opens once the addresses have passed.
    // With `resetFirst` (only for a server that offers PIPELINING) RSET leads the envelope.
    int DoSend(const std::string& from, const std::string& recipients,
               const std::function<bool(SmtpMessageLines&)>& openLines, bool resetFirst);
    bool SendWith(const std::string& from, const std::string& recipients, const CancelCheck& cancelCheck,
                  const std::function<bool(SmtpMessageLines&)>& openLines, bool resetFirst = false);
    // MAIL FROM and the RCPT TOs (after RSET with `resetFirst`): pipelined when the server offers
    // it, else one by one.
    int SendEnvelope(SmtpConversation& conversation, const std::vector<std::string>& commands, bool resetFirst);
    // The code of a step the server refused with `replyCode` (0: no reply): 4xx is temporary
    // whatever the step; otherwise the step's own code.
    int Refused(int replyCode, int stepCode);
    int SendBody(SmtpMessageLines& lines);
    // The address of an envelope text (SmtpAddressFromText) in ASCII form.
    std::optional<std::string> EnvelopeAddress(std::string_view text);
    // Whether a failure with `code` is one that trying again cannot mend.
    bool RefusedForGood(int code) const;
    // Code 0: clears the last error, true. Otherwise the code goes to the trace and its text
    // (with the last reply) to the last error; false.
    bool Finish(int code);

    Utility::LineConnection connection_;
    std::unique_ptr<Utility::SocketLogger> logger_;
    SmtpLastReply lastReply_;
    SmtpExtensions extensions_;
    bool secure_ = false;
    bool notifyNever_ = false;
    CancelCheck stopCheck_;
    int lastCode_ = 0;
    int refusingReply_ = 0;
    bool failedForGood_ = false;
    bool dataSentWithoutReply_ = false;
    bool resetRefused_ = false; // the RSET that led the last envelope was not taken
    std::string unsendable_;    // an envelope address with no ASCII form, and why
    bool unsendableRecipient_ = false;
};

} // namespace SendDaemon
