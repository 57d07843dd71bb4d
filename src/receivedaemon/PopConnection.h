// One POP3 session (RFC 1939, STLS of RFC 2595) over a Utility::LineConnection: the greeting,
// STLS, USER and PASS, single-line commands and the multi-line answers of RETR, TOP and UIDL.
// The receivers build on it; it knows nothing of accounts.
//
// Every operation returns a code of utility/net/ClientCodes.h, 0 on success; a "-ERR" answer is
// ClientCode::OperationFailed unless the operation says otherwise. LastReply() holds the
// server's status line of the last command, for error texts. The trace, when set, sees the
// connect, every block sent (the password masked), every line received, every failure code and
// each explicit disconnect.
#pragma once

#include "utility/net/LineConnection.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Utility {
class SocketLogger;
}

namespace ReceiveDaemon::Implementation {

enum class PopSecurity {
    None,     // plain text throughout
    Implicit, // TLS from the first byte
    StartTls, // plain greeting, then STLS
};

class PopConnection {
public:
    // Called with each line of a multi-line answer, dot-stuffing removed, with its line end; a
    // line longer than 64 KiB comes in pieces. False: the rest of the answer is read and dropped.
    using LineFunction = std::function<bool(std::string_view line)>;

    void SetTimeout(std::chrono::seconds timeout);
    void SetCancelCheck(std::function<bool()> cancelled);
    // Not owned; null for none.
    void SetTrace(Utility::SocketLogger* trace);

    // Connects, reads the greeting and, for StartTls, upgrades the connection (a server that
    // refuses STLS gives ClientCode::StlsUnsupported). On failure the connection is closed.
    int Open(const std::string& host, int port, PopSecurity security);
    // USER and PASS: ClientCode::UserNameInvalid or PasswordInvalid when refused.
    int Login(const std::string& user, const std::string& password);
    // Sends the command and reads its status line: success for "+OK". `reply` gets the status
    // line after "+OK" and its blank, without the line end.
    int Command(const std::string& command, std::string& reply);
    // Reads the lines of a multi-line answer up to its terminating ".". The whole answer is
    // bounded: at most `byteLimit` bytes as received, and one deadline of the time-out plus the
    // time those bytes take at a slow but honest rate (kSlowestRate). Past either the connection
    // is closed and the code is ClientCode::AnswerTooLong or ClientCode::TimedOut.
    int ReadLines(const LineFunction& function, std::uint64_t byteLimit);
    static constexpr std::uint64_t kSlowestRate = 16 * 1024; // bytes a second
    // QUIT and its answer, then closes.
    int Quit();
    // Closes at once, without QUIT: the server forgets the session's deletions.
    void Close();
    bool IsOpen() const { return line_.IsOpen(); }

    // The server's last status line (without its line end); "" when the last command got none
    // and while the lines of an answer are read.
    const std::string& LastReply() const { return lastReply_; }

private:
    int ReadStatus(std::string& reply);
    int Failed(int code);

    Utility::LineConnection line_;
    Utility::SocketLogger* trace_ = nullptr;
    std::chrono::seconds timeout_{30};
    std::string lastReply_;
};

} // namespace ReceiveDaemon::Implementation
