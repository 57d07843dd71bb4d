#include "senddaemon/SmtpMessageSender3.h"

#include "senddaemon/BatchFolder.h"
#include "senddaemon/CleanedMessageCopy.h"
#include "senddaemon/ConfigurationKeys.h"
#include "senddaemon/MessageText.h"
#include "senddaemon/NullHost.h"
#include "senddaemon/SenderLog.h"
#include "senddaemon/PopClient.h"
#include "senddaemon/SmtpClient.h"
#include "utility/log/Log.h"
#include "utility/net/ClientCodes.h"
#include "utility/runtime/LastError.h"
#include "utility/text/AsciiCase.h"

#include <cstdarg>

namespace fs = std::filesystem;

namespace SendDaemon {

namespace {

// Markers of the steps in the debug lines; they stay the same from version to version, so that
// logs of older and newer versions read alike.
constexpr int kStepNullHost = 331;
constexpr int kStepReconnect = 346;
constexpr int kStepConnect = 358;
constexpr int kStepConnected = 368;
constexpr int kStepTransmit = 393;
constexpr int kStepSent = 412;
constexpr int kStepFailed = 430;

constexpr const char* kSaveToDebugDirName = "SendDaemon::CSmtpMessageSender3::OptionalSaveToDebugDir";

bool EqualsNoCase(std::string_view first, std::string_view second)
{
    return first.size() == second.size() && StartsWithNoCase(first, second);
}

} // namespace

bool CSmtpMessageSender3::ConnectionIdentity::Matches(const ConnectionIdentity& other) const
{
    return EqualsNoCase(host, other.host) && port == other.port && secure == other.secure &&
           verifyCertificates == other.verifyCertificates && login == other.login;
}

CSmtpMessageSender3::CSmtpMessageSender3(std::unique_ptr<ISmtpClient> client, std::unique_ptr<IPopClient> popClient)
    : CMessageSender(true), client_(std::move(client)), popClient_(std::move(popClient))
{
    // A stop must not wait for a server that greets slowly.
    client_->SetStopCheck([this] { return IsCancelRequested() ? 0 : 1; });
}

CSmtpMessageSender3::~CSmtpMessageSender3()
{
    // The worker must be gone before the clients it uses.
    StopThread();
}

std::string CSmtpMessageSender3::GetName() const
{
    return kName;
}

bool CSmtpMessageSender3::RequestDisconnect()
{
    disconnectRequested_ = true;
    if (!IsBusy())
        PostCommand(CommandDisconnect, "", "", "", nullptr, nullptr);
    return true;
}

void CSmtpMessageSender3::DoDisconnect()
{
    Disconnect();
}

void CSmtpMessageSender3::Disconnect()
{
    client_->Disconnect();
    messagesOnConnection_ = 0;
    connected_ = ConnectionIdentity();
    disconnectRequested_ = false;
}

bool CSmtpMessageSender3::SendMessage(CConfiguration& configuration, const std::string& from,
                                      const std::string& recipients, const std::string& file)
{
    configuration_ = configuration;
    bool sent = SendMessageImpl(from, recipients, file);
    if (disconnectRequested_) {
        std::string error = GetLastErrorMessage();
        Disconnect();
        SetLastErrorText(std::move(error));
    }
    return sent;
}

bool CSmtpMessageSender3::SendMessageImpl(const std::string& from, const std::string& recipients,
                                          const std::string& file)
{
    debugLines_ = IsLogLevelEnabled(LogLevel::Debug, ReadLogSwitches());
    Debug("[%u] CSmtpMessageSender3::SendMessageImpl begins", SenderThreadNumber());
    try {
        settings_ = ReadSettings();
        SetUpTrace();
        if (settings_.connection.host == kNullHostName) {
            OptionalSaveToDebugDir(file);
            Debug("[%u] CSmtpMessageSender3::SendMessageImpl return TRUE at line %i", SenderThreadNumber(), kStepNullHost);
            return true;
        }
        // The message is read once and its cleaned copy made in memory: nothing is written for it.
        std::string cleaned;
        bool keep = IsConnectionKept();
        if (keep && !lastSendSucceeded_)
            PopAuthenticate(); // renews the POP-before-SMTP grant; the open connection decides
        if (keep) {
            if (!ReadCleanedMessage(file, cleaned))
                return false;
            Debug("[%u] At line %i", SenderThreadNumber(), kStepTransmit);
            // The kept connection is tested with RSET; a server that pipelines gets it with the
            // envelope. Refused, the message goes out on a new connection.
            auto outcome = client_->ResetAndSendMessageText(from, recipients, cleaned, CancelCheck());
            if (outcome != ISmtpClient::ResetSendOutcome::ResetRefused)
                return Transmitted(outcome == ISmtpClient::ResetSendOutcome::Sent, file);
        }
        Debug("[%u] At line %i", SenderThreadNumber(), kStepReconnect);
        Disconnect();
        if (!OpenConnection())
            return false;
        if (!keep && !ReadCleanedMessage(file, cleaned))
            return false;
        Debug("[%u] At line %i", SenderThreadNumber(), kStepTransmit);
        return Transmitted(client_->SendMessageText(from, recipients, cleaned, CancelCheck()), file);
    } catch (...) {
        Debug("[%u] CSmtpMessageSender3::SendMessageImpl exception", SenderThreadNumber());
        throw;
    }
}

void CSmtpMessageSender3::Debug(const char* format, ...)
{
    if (!debugLines_)
        return;
    char text[4096];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    LogDebug(text);
}

void CSmtpMessageSender3::SetUpTrace()
{
    if (!settings_.debugMode) {
        // Debug mode switched off: the trace stops with it.
        if (tracing_)
            client_->SetLogger(nullptr);
        tracing_ = false;
        return;
    }
    // A new logger for every message: each worker thread appends to a file of its own.
    client_->SetLogger(std::make_unique<Utility::FileSocketLogger>(fs::path(settings_.debugFolder) /
                                                                   FormatSenderText("SmtpTrace(%u)", SenderThreadNumber())));
    tracing_ = true;
}

CSmtpMessageSender3::MessageSettings CSmtpMessageSender3::ReadSettings() const
{
    MessageSettings settings;
    ConnectionIdentity& connection = settings.connection;
    connection.host = ReadText(configuration_, Keys::HostName);
    connection.port = ReadCount(configuration_, Keys::Port, kDefaultSmtpPort);
    connection.secure = ReadSwitch(configuration_, Keys::SecureConnection);
    connection.verifyCertificates = !ReadSwitch(configuration_, Keys::AcceptAnyCertificate);
    if (ReadSwitch(configuration_, Keys::Authorization))
        connection.login = ReadText(configuration_, Keys::Login);
    settings.timeout = ReadCount(configuration_, Keys::Timeout, kDefaultSmtpTimeout);
    settings.maxMessagesPerConnection =
        ReadCount(configuration_, Keys::MaxMessagesPerConnection, kDefaultMaxMessagesPerConnection);
    settings.popAuth = ReadSwitch(configuration_, Keys::PopAuth);
    settings.debugMode = ReadSwitch(configuration_, Keys::DebugMode);
    if (settings.debugMode)
        settings.debugFolder = ReadText(configuration_, Keys::DebugModeDir);
    return settings;
}

bool CSmtpMessageSender3::IsConnectionKept() const
{
    // Any change of the account's server settings, not only of the host, needs a new connection:
    // a session opened without TLS or under another login must not carry on after the change.
    return !connected_.host.empty() && connected_.Matches(settings_.connection);
}

ISmtpClient::CancelCheck CSmtpMessageSender3::CancelCheck()
{
    return [this] { return IsCancelRequested() ? 0 : 1; };
}

bool CSmtpMessageSender3::OpenConnection()
{
    if (!PopAuthenticate())
        return false;
    const ConnectionIdentity& identity = settings_.connection;
    client_->EnableSecureConnection(identity.secure);
    client_->SetVerifyCertificates(identity.verifyCertificates);
    Debug("[%u] At line %i", SenderThreadNumber(), kStepConnect);
    std::string password = identity.login.empty() ? "" : ReadText(configuration_, Keys::Password);
    if (client_->Connect(identity.host, identity.port, settings_.timeout, identity.login, password)) {
        Debug("[%u] At line %i", SenderThreadNumber(), kStepConnected);
        connected_ = identity;
        return true;
    }
    // The client's texts may carry the server's reply after them: compared by their beginning.
    std::string error = GetLastErrorMessage();
    const std::string prefix = "Couldn't connect to the SMTP server \"" + identity.host + "\": ";
    if (IsCancelRequested())
        SetLastErrorText("User cancel."); // the stop cut the connect short
    else if (error.empty() || error.starts_with(Utility::ClientCodeText(Utility::ClientCode::AddressInvalid)))
        SetLastErrorText(prefix + "Invalid server name or no connection to the Internet.");
    else if (error.starts_with(Utility::ClientCodeText(Utility::ClientCode::PasswordInvalid)))
        SetLastErrorText(prefix + "Invalid user name or password.");
    return false;
}

bool CSmtpMessageSender3::PopAuthenticate()
{
    if (!settings_.popAuth)
        return true;
    const ConnectionIdentity& identity = settings_.connection;
    PopLoginSecurity security{identity.secure, identity.verifyCertificates};
    if (popClient_->Authenticate(ReadText(configuration_, Keys::PopHostName), ReadText(configuration_, Keys::PopLogin),
                                 ReadText(configuration_, Keys::PopPassword), security))
        return true;
    std::string reason = GetLastErrorMessage();
    SetLastErrorText("POP3 authentication failed. Reason: " + (reason.empty() ? std::string("Unknown error.") : reason));
    return false;
}

bool CSmtpMessageSender3::ReadCleanedMessage(const std::string& file, std::string& cleaned)
{
    // The dispatcher hands over the text of a message it read whole to address it.
    std::string message = TakeFileText();
    if (message.empty() && !ReadWholeMessage(file, message))
        return false;
    return MakeCleanedText(message, cleaned, kKeptHeaders);
}

bool CSmtpMessageSender3::Transmitted(bool sent, const std::string& file)
{
    lastSendSucceeded_ = sent;
    if (sent) {
        OptionalSaveToDebugDir(file);
        if (++messagesOnConnection_ >= settings_.maxMessagesPerConnection)
            Disconnect();
        Debug("[%u] CSmtpMessageSender3::SendMessageImpl return TRUE at line %i", SenderThreadNumber(), kStepSent);
        return true;
    }
    // The connection stays: the next message tests it with RSET before it is used again.
    if (IsCancelRequested())
        SetLastErrorText("User cancel.");
    else if (!HasLastErrorMessage())
        SetLastErrorText("Unknown error when trying to send.");
    Debug("[%u] CSmtpMessageSender3::SendMessageImpl return FALSE at line %i", SenderThreadNumber(), kStepFailed);
    return false;
}

bool CSmtpMessageSender3::OptionalSaveToDebugDir(const std::string& file)
{
    if (!settings_.debugMode)
        return true;
    bool copied = false;
    bool ran = CallEx(kSaveToDebugDirName, [&] {
        CBatchFolder sent;
        sent.Open(fs::path(settings_.debugFolder) / "Sent");
        copied = sent.CopyMessage(file, false, true);
    });
    if (ran && copied)
        return true;
    LogWarning(FormatSenderText("The debug copy of \"%s\" was not kept: %s\n", file.c_str(),
                                GetLastErrorMessage().c_str()));
    return false;
}

} // namespace SendDaemon

