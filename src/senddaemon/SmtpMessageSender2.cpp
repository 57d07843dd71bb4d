/*
 * Sends one message file at a time over an SMTP session that is kept open between messages. DoSend
 * resets the session or opens a new one, then Transfer writes a cleaned copy of the file, hands it
 * to the client and deletes it. The settings, addresses and file of the current message sit in
 * members that the helpers read, and connectedHost_ tells which server the session belongs to.
 * Failures travel as the thread's last-error text, so steps that may overwrite it come after it
 * has been read or saved.
 */
#include "senddaemon/SmtpMessageSender2.h"

#include "senddaemon/CleanedMessageCopy.h"
#include "senddaemon/ConfigurationKeys.h"
#include "senddaemon/MockSmtpClient.h"
#include "senddaemon/NullHost.h"
#include "senddaemon/PopClientImpl.h"
#include "senddaemon/SenderLog.h"
#include "senddaemon/SmtpMessageSender2Client.h"
#include "utility/files/FileOperations.h"
#include "utility/files/TempNames.h"
#include "utility/log/DebugTrace.h"
#include "utility/runtime/LastError.h"

#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace SendDaemon {

namespace fs = std::filesystem;

namespace {

// The header fields a recipient sees, in this order. "BCC" is not among them: its addresses are
// in the envelope, and recipients must not learn of one another. "Auto-Submitted" goes out so
// that other responders do not answer our automatic replies (RFC 3834); the identifier and
// threading fields, "Precedence" and the list fields (RFC 2369, 2919, 8058) so that providers take
// list mail for what it is and readers offer to unsubscribe.
constexpr std::array<std::string_view, 29> kKeptHeaders{
    "From", "To", "Reply-To", "Subject", "CC", "Date", "Message-ID", "In-Reply-To", "References",
    "X-Mailer", "Content-Type", "Content-Transfer-Encoding", "MIME-Version", "X-Loop", "X-WQ-Loop",
    "X-Priority", "X-Gateway-From", "X-Gateway", "Sender", "Auto-Submitted", "Precedence", "List-Id",
    "List-Unsubscribe", "List-Unsubscribe-Post", "List-Subscribe", "List-Help", "List-Post",
    "List-Owner", "List-Archive"};

constexpr const char* kTraceFileName = "SmtpTrace.txt";
constexpr const char* kNoConnectionReason = "Invalid server name or no connection to the Internet";

// Takes the reason from the last error, so that text must be set before this is called.
std::string FailureNote(const std::string& from, const std::string& recipients)
{
    return FormatSenderText("Error trying to send message from: \"%s\" to \"%s\": %s", from.c_str(),
                            recipients.c_str(), GetLastErrorMessage().c_str());
}

// Copies the bytes into a file only its owner may read: a debug copy holds mail.
bool CopyPrivately(const fs::path& from, const fs::path& to, std::error_code& error)
{
    // When the source cannot be opened, the target is not touched and errno still tells why.
    // O_NOFOLLOW makes the open fail if the target name is a symbolic link, and the mode 0600
    // counts only when this call creates the file.
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    int out = in < 0 ? -1 : open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool copied = out >= 0;
    char buffer[65536];
    while (copied) {
        ssize_t count = read(in, buffer, sizeof buffer);
        if (count == 0)
            break;
        copied = count > 0 && write(out, buffer, static_cast<std::size_t>(count)) == count;
    }
    // errno is read before the two closes, which may change it.
    if (!copied)
        error.assign(errno, std::generic_category());
    if (out >= 0)
        close(out);
    if (in >= 0)
        close(in);
    return copied;
}

} // namespace

// Without a POP3 client from the caller, the sender makes its own. The stop check answers 0 to
// stop and 1 to go on, the same convention as the check passed with each message.
template <typename Client>
SmtpMessageSender2<Client>::SmtpMessageSender2(bool startThread, std::unique_ptr<IPopClient> popClient)
    : CMessageSender(startThread),
      popClient_(popClient ? std::move(popClient) : std::make_unique<PopClientImpl>())
{
    // A stop must not wait for a server that greets slowly.
    client_.SetStopCheck([this] { return IsCancelRequested() ? 0 : 1; });
    LogDebug("*** Constructing SmtpMessageSender");
}

template <typename Client> SmtpMessageSender2<Client>::~SmtpMessageSender2()
{
    // The thread has to end first, since it uses the same client and connectedHost_ as the
    // disconnect below.
    StopThread();
    LogDebug("*** Destroying SmtpMessageSender");
    if (!connectedHost_.empty())
        Disconnect();
}

template <typename Client> void SmtpMessageSender2<Client>::LogDebug(const std::string& text)
{
    LogSenderMessage(SenderLogDebug, FormatSenderText("[%u] %s", static_cast<unsigned>(gettid()), text.c_str()));
}

// Stores the arguments for the helpers, which take no message parameters of their own, and sends
// on the calling thread.
template <typename Client>
bool SmtpMessageSender2<Client>::SendMessage(CConfiguration& configuration, const std::string& from,
                                             const std::string& recipients, const std::string& file)
{
    configuration_ = configuration;
    file_ = file;
    from_ = from;
    recipients_ = recipients;
    return DoSend();
}

// A send in progress is not interrupted: the mark makes DoSend close the session once its message
// is done. An idle sender gets a command in its queue instead. The answer is true either way, and
// means that the request was taken, not that the session is closed.
template <typename Client> bool SmtpMessageSender2<Client>::RequestDisconnect()
{
    if (IsBusy())
        disconnectAfterSend_ = true;
    else
        PostCommand(CommandDisconnect, "", "", "", nullptr, nullptr);
    return true;
}

template <typename Client> bool SmtpMessageSender2<Client>::DoSend()
{
    // The reset does two jobs: it clears what the previous message left in the session, and its
    // failure shows that there is no session to use, as before the first message.
    bool connected = Reset();
    if (!connected) {
        LogDebug("Disconnect because Reset failed.");
        Disconnect();
        connected = Connect();
    } else if (ReadText(configuration_, Keys::HostName) != connectedHost_) {
        Disconnect();
        connected = Connect();
    }
    bool result = false;
    std::string note;
    if (connected) {
        // The count goes up before the transfer, so a failed message counts too. With a limit of 3
        // the third message brings the count to 3 and sets the mark; it is still sent, and the
        // session is closed after it.
        if (++messagesOnConnection_ >=
            ReadCount(configuration_, Keys::MaxMessagesPerConnection, kDefaultMaxMessagesPerConnection))
            disconnectAfterSend_ = true;
        result = Transfer();
        note = result ? "SmtpMessageSender2::SendMessage success" : FailureNote(from_, recipients_);
    } else if (IsCancelRequested()) {
        SetLastErrorText("User cancel"); // the stop cut the connect short
        note = FailureNote(from_, recipients_);
    } else {
        // The reason is copied out first, because the new text that embeds it replaces the last
        // error.
        std::string reason = GetLastErrorMessage();
        SetLastErrorMessage("Couldn't connect to the SMTP server \"%s\": %s",
                            ReadText(configuration_, Keys::HostName).c_str(),
                            reason.empty() ? kNoConnectionReason : reason.c_str());
        note = FailureNote(from_, recipients_);
    }
    LogDebug(note);
    // Closing comes after the note has been built, so the disconnect cannot change the reason that
    // is logged.
    if (disconnectAfterSend_)
        Disconnect();
    return result;
}

// Opens a session for the current configuration. connectedHost_ is set only at the end, so after a
// failed attempt it does not name a server that was not reached.
template <typename Client> bool SmtpMessageSender2<Client>::Connect()
{
    LogDebug("Connecting...");
    SetUpTrace();
    // The count and the mark to close belong to one connection; left over from the last one, they
    // would close the new one too early.
    messagesOnConnection_ = 0;
    disconnectAfterSend_ = false;
    std::string host = ReadText(configuration_, Keys::HostName);
    int port = ReadCount(configuration_, Keys::Port, kDefaultSmtpPort);
    int timeout = ReadCount(configuration_, Keys::Timeout, kDefaultSmtpTimeout);
    if (host == kNullHostName) {
        connectedHost_ = host; // pretends to be connected: nothing is ever sent there
        return true;
    }
    DebugTrace("SmtpMessageSender -> Connecting to %s\n", host.c_str());
    // A failed POP3 login is only logged and the SMTP connection is tried all the same. Its error
    // text is cleared afterwards, so it cannot pass for the reason of an SMTP failure.
    if (ReadSwitch(configuration_, Keys::PopAuth))
        PopBeforeSmtp();
    ClearLastErrorMessage();
    if (!OpenConnection(host, port, timeout)) {
        // The text is logged before the disconnect, which may set an error of its own.
        LogDebug(FormatSenderText("Error while connecting: %s", GetLastErrorMessage().c_str()));
        client_.Disconnect(); // a session that did not open completely is of no use
        return false;
    }
    LogDebug("Successfully connected to the SMTP server");
    if (ReadSwitch(configuration_, Keys::TurnOffDeliveryNotifications))
        AskForNoDeliveryNotifications();
    connectedHost_ = host;
    return true;
}

// Needs both the switch and a folder. The client outlives its connections, so tracing is turned
// off explicitly when either is lacking. As this runs only on connecting, a changed debug setting
// takes effect with the next connection.
template <typename Client> void SmtpMessageSender2<Client>::SetUpTrace()
{
    std::string folder = ReadText(configuration_, Keys::DebugModeDir);
    if (ReadSwitch(configuration_, Keys::DebugMode) && !folder.empty()) {
        LogDebug("EnableTrace ()");
        client_.EnableTrace(fs::path(folder) / kTraceFileName);
    } else {
        client_.DisableTrace();
    }
}

template <typename Client> void SmtpMessageSender2<Client>::PopBeforeSmtp()
{
    LogDebug("Connecting to POP3 server to authenticate.");
    // This sender checks every certificate: so does its POP3 login.
    PopLoginSecurity security{ReadSwitch(configuration_, Keys::SecureConnection), true};
    if (popClient_->Authenticate(ReadText(configuration_, Keys::PopHostName),
                                 ReadText(configuration_, Keys::PopLogin),
                                 ReadText(configuration_, Keys::PopPassword), security))
        LogDebug("Connection to POP3 server successful.");
    else
        LogDebug(FormatSenderText("POP3 authentication failed: %s", GetLastErrorMessage().c_str()));
}

// The choice of a secure connection must reach the client before it connects. The login follows
// only when the account asks for authorization; otherwise an open connection is enough.
template <typename Client>
bool SmtpMessageSender2<Client>::OpenConnection(const std::string& host, int port, int timeout)
{
    LogDebug("Connect ()");
    // The account's choice of a secure connection holds here as in every SMTP sender: with it,
    // the login never crosses the network in the clear.
    client_.EnableSecureConnection(ReadSwitch(configuration_, Keys::SecureConnection));
    if (!client_.Connect(host, port, timeout))
        return ClientFailed();
    return ReadSwitch(configuration_, Keys::Authorization) ? LogIn() : true;
}

template <typename Client> bool SmtpMessageSender2<Client>::LogIn()
{
    std::string login = ReadText(configuration_, Keys::Login);
    // An account with authorization switched on but no login name goes on without logging in, and
    // that counts as success.
    if (login.empty())
        return true;
    LogDebug("Authenticate ()");
    LogDebug("GetExtendedOptions ()");
    SmtpServerOffers offers;
    if (!client_.GetExtendedOptions(offers))
        return ClientFailed();
    if (!offers.authentication) {
        // The refusal is this sender's own, so it sets the text itself: ClientFailed would replace
        // it with the client's.
        SetLastErrorText("SMTP server does not support AUTH LOGIN");
        return false;
    }
    LogDebug("Authenticate ()");
    if (!client_.AuthenticateUser(login, ReadText(configuration_, Keys::Password)))
        return ClientFailed();
    return true;
}

// Failing here does not fail the connection: when the server's offers cannot be read or do not
// include notifications, the session goes on with the default. It runs once for each new
// connection, after any login.
template <typename Client> void SmtpMessageSender2<Client>::AskForNoDeliveryNotifications()
{
    LogDebug("GetExtendedOptions");
    LogDebug("GetExtendedOptions ()");
    SmtpServerOffers offers;
    if (client_.GetExtendedOptions(offers) && offers.deliveryNotifications) {
        LogDebug("Asking the SMTP server to never send delivery status notifications.");
        client_.SetDeliveryOptions();
    }
}

// Moves the client's error text to the last error, where DoSend looks for the reason. It returns
// false so that a failing step can return its result directly.
template <typename Client> bool SmtpMessageSender2<Client>::ClientFailed()
{
    const std::string& text = client_.GetErrorText();
    SetLastErrorText(text.empty() ? "Unknown error" : text);
    return false;
}

template <typename Client> bool SmtpMessageSender2<Client>::Reset()
{
    LogDebug("Reset ()");
    return client_.Reset();
}

// Clearing the host name marks the sender as unconnected: the destructor then has nothing to
// close.
template <typename Client> void SmtpMessageSender2<Client>::Disconnect()
{
    LogDebug("Disconnect ()");
    client_.Disconnect();
    connectedHost_.clear();
}

template <typename Client> bool SmtpMessageSender2<Client>::Transfer()
{
    std::string hostName = ReadText(configuration_, Keys::HostName);
    // The copy's path is fixed before the guarded call, so the file can be deleted however that
    // call ends.
    std::string cleanedCopy = CleanedCopyPath(file_).string();
    DebugTrace("Before send message\n");
    bool sent = false;
    std::string source = std::string("SendDaemon::SmtpMessageSender2<") + Client::kName + ">::SendMessage";
    // `sent` stays false unless WriteAndTransmit comes to its end and reports success, so a call
    // broken off midway cannot count as a delivery.
    bool completed = CallEx(source.c_str(), [&] { sent = WriteAndTransmit(hostName, cleanedCopy); });
    // Deleting the copy may set an error of its own; the text is saved before and put back after,
    // so DoSend reports why the message failed.
    std::string lastError = GetLastErrorMessage();
    DeleteFileWithRetry(cleanedCopy);
    SetLastErrorText(std::move(lastError));
    return completed && sent;
}

// Writes the copy with the kept header fields and the configured referral value, then transmits
// it. For the null host the transmission is left out but the rest is done, so the message counts
// as sent and its debug copies are kept.
template <typename Client>
bool SmtpMessageSender2<Client>::WriteAndTransmit(const std::string& hostName, const std::string& cleanedCopy)
{
    std::pair<std::string_view, std::string> added[] = {
        {"referral", ReadText(configuration_, Keys::ReferralHeader)}};
    if (!WriteCleanedCopy(file_, cleanedCopy, kKeptHeaders, added))
        return false;
    if (hostName != kNullHostName) {
        LogDebug("SendMessage ()");
        auto goOn = [this] { return IsCancelRequested() ? 0 : 1; };
        if (!client_.SendMessage(from_, recipients_, cleanedCopy, goOn)) {
            // A stop makes the client fail as well; "User cancel" then takes the place of the
            // client's text, so a cancelled message is not reported as a server error.
            if (IsCancelRequested())
                SetLastErrorText("User cancel");
            else
                ClientFailed();
            DebugTrace("After send message\n");
            return false;
        }
    }
    // Reached only after success, so the debug folder gets no copies of messages that failed.
    std::string debugFolder = ReadText(configuration_, Keys::DebugModeDir);
    if (ReadSwitch(configuration_, Keys::DebugMode) && !debugFolder.empty())
        KeepDebugCopies(cleanedCopy);
    return true;
}

// Copies of what was sent, for the user who hunts a problem: the message file and the cleaned
// copy that went out. They are no part of the delivery, so a failure is logged and no more; a
// kill -9 while they are written leaves an empty or partial copy in the debug folder.
template <typename Client> void SmtpMessageSender2<Client>::KeepDebugCopies(const std::string& cleanedCopy)
{
    fs::path folder = fs::path(ReadText(configuration_, Keys::DebugModeDir)) / "Sent";
    fs::path copy;
    std::error_code error;
    fs::create_directories(folder, error);
    if (!error && CreateTempFileNameEx(folder, "eml", copy)) {
        fs::path cleanedPath = copy;
        // The suffix is appended to the full name, so a copy "a.eml" has its cleaned partner
        // "a.eml.clean" beside it.
        cleanedPath += ".clean";
        if (CopyPrivately(file_, copy, error) && CopyPrivately(cleanedCopy, cleanedPath, error))
            return;
    }
    // `error` is set when creating the folder or copying failed. If it is empty, the temporary
    // name could not be made, and the reason is in the last error.
    LogWarning(FormatSenderText("The copy of a sent message could not be kept in \"%s\": %s", folder.c_str(),
                                error ? error.message().c_str() : GetLastErrorMessage().c_str()));
}

// The template's methods are defined here and not in a header, so other sources can link only to
// the client types instantiated below. A further client type needs its own line, and a kName for
// the source name in Transfer.
template class SmtpMessageSender2<CSmtpClient>;
template class SmtpMessageSender2<CMockSmtpClient>;

} // namespace SendDaemon
