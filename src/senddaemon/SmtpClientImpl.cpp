#include "senddaemon/SmtpClientImpl.h"

#include "senddaemon/SmtpAddress.h"
#include "senddaemon/SmtpAuth.h"
#include "senddaemon/SmtpConversation.h"
#include "senddaemon/SmtpMessageLines.h"
#include "utility/log/Log.h"
#include "utility/net/ClientCodes.h"
#include "utility/runtime/LastError.h"

#include <unistd.h>

namespace SendDaemon {

namespace ClientCode = Utility::ClientCode;

namespace {

constexpr const char* clientName = "localhost";

unsigned ThreadId()
{
    return static_cast<unsigned>(gettid());
}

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

bool SmtpClientImpl::Finish(int code)
{
    if (code == ClientCode::Success) {
        ClearLastErrorMessage();
        return true;
    }
    logger_->OnError(code);
    std::string text = Utility::ClientCodeText(code);
    if (!lastReply_.empty())
        text += " Details: " + lastReply_;
    SetLastErrorText(std::move(text));
    return false;
}

bool SmtpClientImpl::Connect(const std::string& host, int port, int timeoutSeconds, const std::string& login,
                             const std::string& password)
{
    lastReply_.clear();
    extensions_ = {};
    notifyNever_ = false;
    logger_->OnConnect(host, port, timeoutSeconds);
    if (timeoutSeconds < 1)
        return Finish(ClientCode::OperationFailed);
    connection_.SetTimeouts(std::chrono::seconds(timeoutSeconds), std::chrono::seconds(timeoutSeconds));
    int code = connection_.Connect(host, port, false);
    if (code == ClientCode::Success)
        code = OpenSession(login, password);
    if (code != ClientCode::Success) {
        if (!connection_.FailureDetail().empty())
            WriteLog(LogLevel::Debug, "[%u] SmtpClientImpl::Connect to %s:%i failed: %s", ThreadId(), host.c_str(),
                     port, connection_.FailureDetail().c_str());
        // A session that did not open completely is of no use to anyone.
        connection_.Close();
    }
    return Finish(code);
}

int SmtpClientImpl::OpenSession(const std::string& login, const std::string& password)
{
    SmtpConversation conversation(connection_, lastReply_);
    if (!IsPositiveCompletion(conversation.ReadReply()))
        return ClientCode::HelloFailed;
    const std::string ehlo = std::string("EHLO ") + clientName;
    std::vector<std::string> lines;
    if (!IsPositiveCompletion(conversation.Command(ehlo, &lines))) {
        if (secure_ || !IsPositiveCompletion(conversation.Command(std::string("HELO ") + clientName)))
            return ClientCode::HelloFailed;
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
    SmtpConversation conversation(connection_, lastReply_);
    return Finish(SmtpAuthenticate(conversation, extensions_, login, password));
}

bool SmtpClientImpl::Disconnect()
{
    logger_->OnDisconnect();
    connection_.Close();
    return Finish(ClientCode::Success);
}

bool SmtpClientImpl::Reset()
{
    WriteLog(LogLevel::Debug, "[%u] SmtpClientImpl::SendRsetCommand", ThreadId());
    if (!connection_.IsOpen())
        return Finish(ClientCode::RsetFailed);
    SmtpConversation conversation(connection_, lastReply_);
    return Finish(IsPositiveCompletion(conversation.Command("RSET")) ? ClientCode::Success : ClientCode::RsetFailed);
}

bool SmtpClientImpl::SendMessage(const std::string& from, const std::string& recipients,
                                 const std::filesystem::path& file, CancelCheck cancelCheck)
{
    CancelScope cancelScope(connection_, cancelCheck);
    int code = DoSend(from, recipients, file);
    // A cancel while waiting for a reply shows as a missing reply; say what really happened.
    return Finish(code != ClientCode::Success && cancelScope.Stopped() ? ClientCode::Aborted : code);
}

int SmtpClientImpl::DoSend(const std::string& from, const std::string& recipients, const std::filesystem::path& file)
{
    if (!connection_.IsOpen())
        return ClientCode::NotConnected;
    WriteLog(LogLevel::Debug, "[%u] SmtpClientImpl::DoSend begins.", ThreadId());
    // Everything that can be checked here is checked before the first command, so a bad address
    // or a missing file never leaves half a transaction at the server.
    std::optional<std::string> sender = SmtpAddressFromText(from);
    if (!sender)
        return ClientCode::AddressInvalid;
    std::vector<std::string> addresses;
    for (const std::string& part : SplitSmtpRecipients(recipients)) {
        std::optional<std::string> address = SmtpAddressFromText(part);
        if (!address)
            return ClientCode::AddressInvalid;
        addresses.push_back(std::move(*address));
    }
    SmtpMessageLines lines;
    if (!lines.Open(file))
        return ClientCode::SourceOpenFailed;

    SmtpConversation conversation(connection_, lastReply_);
    if (!IsPositiveCompletion(conversation.Command("MAIL FROM:<" + *sender + ">")))
        return ClientCode::MailFailed;
    const char* rcptParameters = notifyNever_ ? " NOTIFY=NEVER" : "";
    for (const std::string& address : addresses) {
        if (!IsPositiveCompletion(conversation.Command("RCPT TO:<" + address + ">" + rcptParameters)))
            return ClientCode::RcptFailed;
    }
    if (conversation.Command("DATA") != 354)
        return ClientCode::DataFailed;
    if (int code = SendBody(lines))
        return code;
    int reply = conversation.ReadReply();
    if (!IsPositiveCompletion(reply))
        return ClientCode::NoResponse;
    WriteLog(LogLevel::Debug, "[%u] SmtpClientImpl::DoSend success (response code = %i).", ThreadId(), reply);
    return ClientCode::Success;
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
