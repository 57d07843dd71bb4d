/*
 * Runs a POP3 session as strict request and answer: a command goes out as one line, and ReadStatus
 * takes its status line before anything else is sent. Open comes first, then Login, then further
 * commands. After a command with a multi-line answer, ReadLines must consume the lines, or the
 * next command would take one of them for its status. Failure codes pass through Failed, which
 * tells the trace and returns them unchanged.
 */
#include "receivedaemon/PopConnection.h"

#include "utility/net/ClientCodes.h"
#include "utility/net/SocketLogger.h"

#include <algorithm>

namespace ReceiveDaemon::Implementation {

namespace ClientCode = Utility::ClientCode;

namespace {

// RFC 1939 allows 512 bytes per status line; servers add response codes, so some room.
constexpr std::size_t longestStatusLine = 4096;
// Bounds the memory one line can take: a longer line is handed on in pieces of this size.
constexpr std::size_t linePiece = 64 * 1024;
// No answer may hold the cycle longer than a day, whatever bound its caller gives.
constexpr std::uint64_t longestAnswerSeconds = 24 * 3600;

std::string_view WithoutLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// A line break inside an argument would end the command early and start another.
bool IsSafeArgument(std::string_view argument)
{
    return argument.find_first_of("\r\n") == std::string_view::npos;
}

} // namespace

void PopConnection::SetTimeout(std::chrono::seconds timeout)
{
    timeout_ = timeout;
}

void PopConnection::SetCancelCheck(std::function<bool()> cancelled)
{
    line_.SetCancelCheck(std::move(cancelled));
}

void PopConnection::SetTrace(Utility::SocketLogger* trace)
{
    trace_ = trace;
    line_.SetTrace(trace);
}

int PopConnection::Failed(int code)
{
    if (trace_)
        trace_->OnError(code);
    return code;
}

int PopConnection::Open(const std::string& host, int port, PopSecurity security)
{
    lastReply_.clear();
    if (trace_)
        trace_->OnConnect(host, port, static_cast<int>(timeout_.count()));
    line_.SetTimeouts(timeout_, timeout_);
    if (int code = line_.Connect(host, port, security == PopSecurity::Implicit))
        return Failed(code);
    std::string reply;
    int code = ReadStatus(reply);
    if (code == ClientCode::Success && security == PopSecurity::StartTls) {
        code = Command("STLS", reply);
        if (code == ClientCode::OperationFailed)
            code = Failed(ClientCode::StlsUnsupported);
        else if (code == ClientCode::Success) {
            lastReply_.clear(); // "+OK": what fails now is the handshake, not the server's word
            if ((code = line_.StartTls()) != ClientCode::Success)
                Failed(code);
        }
    }
    // Closing leaves lastReply_ alone, so the caller can still quote the server's refusal.
    if (code != ClientCode::Success)
        line_.Close();
    return code;
}

int PopConnection::Login(const std::string& user, const std::string& password)
{
    std::string reply;
    if (!IsSafeArgument(user))
        return Failed(ClientCode::UserNameInvalid);
    int code = Command("USER " + user, reply);
    if (code == ClientCode::OperationFailed)
        return Failed(ClientCode::UserNameInvalid);
    if (code != ClientCode::Success)
        return code;
    if (!IsSafeArgument(password))
        return Failed(ClientCode::PasswordInvalid);
    // PASS bypasses Command to keep the password out of the trace, so the old reply must be
    // cleared here as Command would do.
    lastReply_.clear();
    if (int sent = line_.SendMasked("PASS " + password + "\r\n", "PASS ****\r\n"))
        return Failed(sent);
    code = ReadStatus(reply);
    return code == ClientCode::OperationFailed ? Failed(ClientCode::PasswordInvalid) : code;
}

int PopConnection::Command(const std::string& command, std::string& reply)
{
    lastReply_.clear();
    if (int code = line_.Send(command + "\r\n"))
        return Failed(code);
    return ReadStatus(reply);
}

int PopConnection::ReadStatus(std::string& reply)
{
    std::string line;
    if (int code = line_.ReadLine(line, longestStatusLine))
        return Failed(code);
    // Stored before the test, so that the text of a refusal is kept for LastReply too.
    lastReply_ = WithoutLineEnd(line);
    if (!lastReply_.starts_with("+OK"))
        return Failed(ClientCode::OperationFailed);
    std::string_view rest = std::string_view(lastReply_).substr(3);
    if (rest.starts_with(' '))
        rest.remove_prefix(1);
    reply = rest;
    return ClientCode::Success;
}

int PopConnection::ReadLines(const LineFunction& function, std::uint64_t byteLimit)
{
    // The "+OK" before the lines says nothing about a failure within them.
    lastReply_.clear();
    // With a limit of 1 MiB this allows 1048576 / 16384 = 64 seconds, to which the deadline adds
    // the time-out: 94 seconds in all for a time-out of 30.
    auto allowed = std::chrono::seconds(std::min<std::uint64_t>(byteLimit / kSlowestRate, longestAnswerSeconds));
    Utility::LineConnection::DeadlineScope deadline(line_, std::chrono::steady_clock::now() + timeout_ + allowed);
    std::uint64_t received = 0;
    bool atLineStart = true;
    bool dropping = false;
    std::string piece;
    for (;;) {
        if (int code = line_.ReadLine(piece, linePiece, Utility::OverlongLine::Split))
            return Failed(code);
        received += piece.size();
        if (received > byteLimit) {
            // What follows cannot be told from the next answer: the session is over.
            line_.Close();
            return Failed(ClientCode::AnswerTooLong);
        }
        std::string_view line = piece;
        // Only a dot alone on a whole line ends the answer. A piece from the middle of a split
        // line may look the same but is content, hence atLineStart. This test must come before the
        // dot is removed: a content line "." arrives as "..", and would otherwise be taken for the
        // end.
        if (atLineStart && (line == ".\r\n" || line == ".\n"))
            return ClientCode::Success;
        if (atLineStart && line.starts_with('.'))
            line.remove_prefix(1);
        atLineStart = line.ends_with('\n');
        // After a refusal the loop goes on reading without calling the function again, so that the
        // connection stands at the start of the next answer.
        if (!dropping && !function(line))
            dropping = true;
    }
}

int PopConnection::Quit()
{
    if (!line_.IsOpen())
        return Failed(ClientCode::NotConnected);
    if (trace_)
        trace_->OnDisconnect();
    std::string reply;
    int code = Command("QUIT", reply);
    // Closes even when QUIT failed; the code still tells the caller.
    line_.Close();
    return code;
}

void PopConnection::Close()
{
    line_.Close();
}

} // namespace ReceiveDaemon::Implementation
