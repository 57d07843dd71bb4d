#include "senddaemon/SmtpClientImpl.h"

#include "senddaemon/RecipientRefusal.h"
#include "senddaemon/SmtpAddress.h"
#include "senddaemon/SmtpAuth.h"
#include "senddaemon/SmtpConversation.h"
#include "senddaemon/SmtpMessageLines.h"
#include "senddaemon/SenderLog.h"
#include "utility/address/AsciiDomain.h"
#include "utility/log/Log.h"
#include "utility/net/ClientCodes.h"
#include "utility/net/PermanentFailure.h"
#include "utility/runtime/LastError.h"

#include <unistd.h>

namespace SendDaemon {

namespace ClientCode = Utility::ClientCode;

namespace {

constexpr const char* clientName = "localhost";

// Runs the cancel check for the duration of one transfer and remembers whether it stopped it.
class CancelScope {
public:
    CancelScope(Utility::LineConnection& connection, const ISmtpClient::CancelCheck& check)
        : connection_(connection)
    {
        if (check)
            connection_.SetCancelCheck([this, &check] { return stopped_ = stopped_ || check() == 0; });
    }
    ~CancelScope() { connection_.SetCancelCheck({}); }
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

    bool Stopped() const { return stopped_; }

private:
    Utility::LineConnection& connection_;
    bool stopped_ = false;
};

// Greeting, EHLO, STARTTLS, EHLO again and AUTH each wait up to one time-out; together they may
// take this many.
constexpr int openingTimeouts = 4;

} // namespace

SmtpClientImpl::SmtpClientImpl() : logger_(std::make_unique<Utility::NullSocketLogger>())
{
    connection_.SetTrace(logger_.get());
}

SmtpClientImpl::~SmtpClientImpl() = default;

void SmtpClientImpl::EnableSecureConnection(bool on)
{
    secure_ = on;
}

void SmtpClientImpl::SetVerifyCertificates(bool verify)
{
    connection_.SetVerifyCertificates(verify);
}

void SmtpClientImpl::SetLogger(std::unique_ptr<Utility::SocketLogger> logger)
{
    logger_ = logger ? std::move(logger) : std::make_unique<Utility::NullSocketLogger>();
    connection_.SetTrace(logger_.get());
}

int SmtpClientImpl::Refused(int replyCode, int stepCode)
{
    refusingReply_ = replyCode;
    if (replyCode >= 400 && replyCode <= 499)
        return ClientCode::TemporaryRefusal;
    return stepCode;
}

bool SmtpClientImpl::Finish(int code)
{
    lastCode_ = code;
    if (code == ClientCode::Success) {
        ClearLastErrorMessage();
        return true;
    }
    logger_->OnError(code);
    std::string text = Utility::ClientCodeText(code);
    const bool unsendable = code == ClientCode::AddressInvalid && !unsendable_.empty();
    const std::string& details = unsendable ? unsendable_ : lastReply_.line;
    if (!details.empty())
        text += " Details: " + details;
    failedForGood_ = RefusedForGood(code);
    SetLastErrorText(failedForGood_ ? FailedForGood(text) : std::move(text));
    unsendable_.clear();
    unsendableRecipient_ = false;
    return false;
}

// A recipient that the server refused as not existing or disabled (RecipientRefusal.h, judged by
// every line of the refusing reply), at RCPT TO or for the message; or a recipient without a form
// that can be sent. Every other refusal (the greeting, the login, the sender, a policy, the
// server's state, a reply without an enhanced status) is the account's matter or time's, mended
// before a later attempt: given up at once, it would fail every recipient of a broadcast.
bool SmtpClientImpl::RefusedForGood(int code) const
{
    if (code == ClientCode::AddressInvalid)
        return unsendableRecipient_;
    return (code == ClientCode::RcptFailed || code == ClientCode::DataFailed) &&
           RefusesRecipientForGood(lastReply_.whole);
}

bool SmtpClientImpl::Connect(const std::string& host, int port, int timeoutSeconds, const std::string& login,
                             const std::string& password)
{
    lastReply_.Clear();
    ForgetOutcome();
    extensions_ = {};
    notifyNever_ = false;
    logger_->OnConnect(host, port, timeoutSeconds);
    if (timeoutSeconds < 1)
        return Finish(ClientCode::OperationFailed);
    connection_.SetTimeouts(std::chrono::seconds(timeoutSeconds), std::chrono::seconds(timeoutSeconds));
    CancelScope stop(connection_, stopCheck_);
    Utility::LineConnection::DeadlineScope opening(
        connection_, std::chrono::steady_clock::now() + openingTimeouts * std::chrono::seconds(timeoutSeconds));
    int code = connection_.Connect(host, port, false);
    if (code == ClientCode::Success)
        code = OpenSession(login, password);
    if (code != ClientCode::Success && stop.Stopped())
        code = ClientCode::Aborted;
    if (code != ClientCode::Success) {
        if (!connection_.FailureDetail().empty())
            WriteLog(LogLevel::Debug, "[%u] SmtpClientImpl::Connect to %s:%i failed: %s", SenderThreadNumber(), host.c_str(),
                     port, connection_.FailureDetail().c_str());
        // A session that did not open completely is of no use to anyone.
        connection_.Close();
    }
    return Finish(code);
}

int SmtpClientImpl::OpenSession(const std::string& login, const std::string& password)
{
    SmtpConversation conversation(connection_, lastReply_);
    int reply = conversation.ReadReply();
    if (!IsPositiveCompletion(reply))
        return Refused(reply, ClientCode::HelloFailed);
    const std::string ehlo = std::string("EHLO ") + clientName;
    std::vector<std::string> lines;
    reply = conversation.Command(ehlo, &lines);
    if (!IsPositiveCompletion(reply)) {
        // A server that is busy says so to HELO too; only a refusal of EHLO itself asks for HELO.
        if (reply == 0 || (reply >= 400 && reply <= 499) || secure_)
            return Refused(reply, ClientCode::HelloFailed);
        reply = conversation.Command(std::string("HELO ") + clientName);
        if (!IsPositiveCompletion(reply))
            return Refused(reply, ClientCode::HelloFailed);
        lines.clear();
    }
    extensions_ = SmtpExtensions::FromEhloReply(lines);
    if (secure_) {
        if (!extensions_.Has("STARTTLS") || conversation.Command("STARTTLS") != 220)
            return ClientCode::StartTlsUnsupported;
        if (int code = connection_.StartTls())
            return code;
        // What the server said before the handshake no longer counts (RFC 3207 4.2).
        lines.clear();
        if (!IsPositiveCompletion(conversation.Command(ehlo, &lines)))
            return ClientCode::HelloFailed;
        extensions_ = SmtpExtensions::FromEhloReply(lines);
    }
    if (login.empty())
        return ClientCode::Success;
    return SmtpAuthenticate(conversation, extensions_, login, password);
}

bool SmtpClientImpl::Authenticate(const std::string& login, const std::string& password)
{
    if (!connection_.IsOpen())
        return Finish(ClientCode::NotConnected);
    CancelScope stop(connection_, stopCheck_);
    SmtpConversation conversation(connection_, lastReply_);
    int code = SmtpAuthenticate(conversation, extensions_, login, password);
    return Finish(code != ClientCode::Success && stop.Stopped() ? ClientCode::Aborted : code);
}

bool SmtpClientImpl::Disconnect()
{
    logger_->OnDisconnect();
    connection_.Close();
    return Finish(ClientCode::Success);
}

bool SmtpClientImpl::Reset()
{
    WriteLog(LogLevel::Debug, "[%u] SmtpClientImpl::SendRsetCommand", SenderThreadNumber());
    if (!connection_.IsOpen())
        return Finish(ClientCode::RsetFailed);
    CancelScope stop(connection_, stopCheck_);
    SmtpConversation conversation(connection_, lastReply_);
    return Finish(IsPositiveCompletion(conversation.Command("RSET")) ? ClientCode::Success : ClientCode::RsetFailed);
}

ISmtpClient::ResetSendOutcome SmtpClientImpl::ResetAndSendMessageText(const std::string& from,
                                                                     const std::string& recipients,
                                                                     std::string_view text, CancelCheck cancelCheck)
{
    if (!connection_.IsOpen() || !extensions_.Has("PIPELINING"))
        return ISmtpClient::ResetAndSendMessageText(from, recipients, text, std::move(cancelCheck));
    WriteLog(LogLevel::Debug, "[%u] SmtpClientImpl::SendRsetCommand", SenderThreadNumber());
    bool sent = SendWith(
        from, recipients, cancelCheck,
        [&](SmtpMessageLines& lines) {
            lines.OpenText(text);
            return true;
        },
        true);
    if (sent)
        return ResetSendOutcome::Sent;
    return resetRefused_ ? ResetSendOutcome::ResetRefused : ResetSendOutcome::Failed;
}

bool SmtpClientImpl::SendMessage(const std::string& from, const std::string& recipients,
                                 const std::filesystem::path& file, CancelCheck cancelCheck)
{
    return SendWith(from, recipients, cancelCheck, [&](SmtpMessageLines& lines) { return lines.Open(file); });
}

bool SmtpClientImpl::SendMessageText(const std::string& from, const std::string& recipients, std::string_view text,
                                     CancelCheck cancelCheck)
{
    return SendWith(from, recipients, cancelCheck, [&](SmtpMessageLines& lines) {
        lines.OpenText(text);
        return true;
    });
}

bool SmtpClientImpl::SendWith(const std::string& from, const std::string& recipients, const CancelCheck& cancelCheck,
                              const std::function<bool(SmtpMessageLines&)>& openLines, bool resetFirst)
{
    CancelScope cancelScope(connection_, cancelCheck);
    dataSentWithoutReply_ = false;
    resetRefused_ = false;
    refusingReply_ = 0;
    failedForGood_ = false;
    int code = DoSend(from, recipients, openLines, resetFirst);
    // A cancel while waiting for a reply shows as a missing reply; say what really happened.
    return Finish(code != ClientCode::Success && cancelScope.Stopped() ? ClientCode::Aborted : code);
}

int SmtpClientImpl::DoSend(const std::string& from, const std::string& recipients,
                           const std::function<bool(SmtpMessageLines&)>& openLines, bool resetFirst)
{
    if (!connection_.IsOpen())
        return ClientCode::NotConnected;
    WriteLog(LogLevel::Debug, "[%u] SmtpClientImpl::DoSend begins.", SenderThreadNumber());
    // Everything that can be checked here is checked before the first command, so a bad address
    // or a missing file never leaves half a transaction at the server.
    std::optional<std::string> sender = EnvelopeAddress(from);
    if (!sender)
        return ClientCode::AddressInvalid;
    std::vector<std::string> addresses;
    for (const std::string& part : SplitSmtpRecipients(recipients)) {
        std::optional<std::string> address = EnvelopeAddress(part);
        if (!address) {
            unsendableRecipient_ = !unsendable_.empty();
            return ClientCode::AddressInvalid;
        }
        addresses.push_back(std::move(*address));
    }
    SmtpMessageLines lines;
    if (!openLines(lines))
        return ClientCode::SourceOpenFailed;

    SmtpConversation conversation(connection_, lastReply_);
    std::vector<std::string> envelope;
    if (resetFirst)
        envelope.push_back("RSET");
    envelope.push_back("MAIL FROM:<" + *sender + ">");
    const char* rcptParameters = notifyNever_ ? " NOTIFY=NEVER" : "";
    for (const std::string& address : addresses)
        envelope.push_back("RCPT TO:<" + address + ">" + rcptParameters);
    if (int code = SendEnvelope(conversation, envelope, resetFirst))
        return code;
    int reply = conversation.Command("DATA");
    if (reply != 354)
        return Refused(reply, ClientCode::DataFailed);
    if (int code = SendBody(lines))
        return code;
    // From here only the server's own words count: the "354" must not pass for its reply.
    lastReply_.Clear();
    reply = conversation.ReadReply();
    if (reply == 0) {
        dataSentWithoutReply_ = true;
        return ClientCode::NoResponse;
    }
    if (!IsPositiveCompletion(reply))
        return Refused(reply, ClientCode::DataFailed);
    WriteLog(LogLevel::Debug, "[%u] SmtpClientImpl::DoSend success (response code = %i).", SenderThreadNumber(), reply);
    return ClientCode::Success;
}

// The envelope carries ASCII only (no SMTPUTF8): a domain written in another script goes in its
// ASCII form. An address without one leaves the reason in unsendable_.
std::optional<std::string> SmtpClientImpl::EnvelopeAddress(std::string_view text)
{
    std::optional<std::string> address = SmtpAddressFromText(text);
    if (!address)
        return std::nullopt;
    std::string refusal;
    std::optional<std::string> ascii = ToAsciiAddress(*address, &refusal);
    if (!ascii)
        unsendable_ = *address + ": " + refusal;
    return ascii;
}

int SmtpClientImpl::SendEnvelope(SmtpConversation& conversation, const std::vector<std::string>& commands,
                                 bool resetFirst)
{
    const std::size_t mailIndex = resetFirst ? 1 : 0;
    auto stepCode = [&](std::size_t index) {
        if (index < mailIndex)
            return ClientCode::RsetFailed;
        return index == mailIndex ? ClientCode::MailFailed : ClientCode::RcptFailed;
    };
    if (!extensions_.Has("PIPELINING")) {
        for (std::size_t index = 0; index < commands.size(); ++index) {
            int reply = conversation.Command(commands[index]);
            if (!IsPositiveCompletion(reply))
                return Refused(reply, stepCode(index));
        }
        return ClientCode::Success;
    }
    // One write and one wait for the whole envelope (RFC 2920), a leading RSET included. Every
    // reply is read, so that the session stays in step, and the first refusal decides, as it
    // would have one by one. DATA is sent only after them: a refused recipient never lets the
    // message through to the others.
    if (!conversation.SendCommands(commands)) {
        resetRefused_ = resetFirst;
        return Refused(0, stepCode(0));
    }
    int code = ClientCode::Success;
    SmtpLastReply refusal;
    for (std::size_t index = 0; index < commands.size(); ++index) {
        int reply = conversation.ReadReply();
        if (!IsPositiveCompletion(reply) && code == ClientCode::Success) {
            resetRefused_ = index < mailIndex;
            // A refused RSET reads as it does alone, whatever its reply: the connection is done.
            code = resetRefused_ ? ClientCode::RsetFailed : Refused(reply, stepCode(index));
            refusal = lastReply_;
        }
        if (reply == 0)
            return code;
    }
    if (code != ClientCode::Success)
        lastReply_ = refusal;
    return code;
}

// The message's lines in blocks of the socket's buffer size, then the end-of-data line. Every
// line already ends in CR LF, so "." alone completes the "CR LF . CR LF" sequence and the server
// keeps the file's bytes exactly. A failure or cancel before the last block leaves the server
// inside DATA: the connection has been closed by then, so the unfinished message is dropped and
// never delivered.
int SmtpClientImpl::SendBody(SmtpMessageLines& lines)
{
    const std::size_t blockSize = connection_.SendBlockSize();
    std::string block;
    block.reserve(blockSize + SmtpMessageLines::longestLine + 8);
    auto sendBlock = [&] {
        int code = connection_.Send(block);
        block.clear();
        // The line-level wait for a full socket counts as a failed operation.
        return code == ClientCode::TimedOut ? ClientCode::OperationFailed : code;
    };
    while (lines.AppendNext(block)) {
        if (block.size() >= blockSize) {
            if (int code = sendBlock())
                return code;
        }
    }
    if (lines.Failed()) {
        connection_.Close();
        return ClientCode::SourceOpenFailed;
    }
    block += ".\r\n";
    // Once the end of the data is on its way, only the server's reply says whether it took the
    // message: a cancel from here on would count a message the server may have accepted as
    // failed, and it would be sent again. The last block and the reply stay bounded by the
    // connection's timeout.
    connection_.SetCancelCheck({});
    return sendBlock();
}

} // namespace SendDaemon
