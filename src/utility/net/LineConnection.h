// A TCP connection to a mail server that talks in lines (SMTP, POP3): plain, TLS from the first
// byte, or upgraded to TLS on request (STARTTLS, STLS). TLS checks the server's certificate
// against the system's trusted certificates (OpenSSL's default paths, so SSL_CERT_FILE and
// SSL_CERT_DIR apply) and its name against the host asked for, unless the caller switches the
// check off for this connection.
//
// Every operation blocks the calling thread and returns a code of ClientCodes.h, 0 on success.
// Each wait is bounded by a time-out, and by the caller's deadline when one is set, and polls the
// cancel check. A failed connect, read, send or
// handshake closes the connection: after a time-out the server's state is unknown, and a later
// read must never take a stale answer for a new one. One thread at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Utility {

class SocketLogger;

// What ReadLine does with a line longer than its limit.
enum class OverlongLine {
    Cut,   // return the first `maxLength` bytes and drop the rest of the line
    Split, // return it in pieces of `maxLength` bytes; the next call gives the next piece
};

class LineConnection {
public:
    LineConnection();
    ~LineConnection();
    LineConnection(const LineConnection&) = delete;
    LineConnection& operator=(const LineConnection&) = delete;

    // On by default. Off accepts any certificate: an account's explicit choice, for the next
    // handshakes of this object.
    void SetVerifyCertificates(bool verify);
    // The connect time-out covers name lookup, TCP connect and an implicit TLS handshake; the
    // I/O time-out bounds each read of a line, each block sent and a STARTTLS handshake.
    void SetTimeouts(std::chrono::seconds connect, std::chrono::seconds io);
    // Asked about ten times a second while waiting and after every block sent; true stops the
    // operation with ClientCode::Aborted. Empty: never stops.
    void SetCancelCheck(std::function<bool()> cancelled);
    // Receives every block sent and every line read; not owned; null for none.
    void SetTrace(SocketLogger* trace);
    // A moment no wait may pass, whatever its own time-out: a whole multi-line answer or a whole
    // session step is bounded by one deadline, not each of its lines by one of its own. A wait
    // cut by it gives ClientCode::TimedOut (ConnectTimedOut while connecting).
    void SetDeadline(std::chrono::steady_clock::time_point deadline);
    void ClearDeadline();
    std::chrono::seconds IoTimeout() const;

    // Closes any open connection first. A host that cannot be resolved, and an empty one, gives
    // ClientCode::AddressInvalid.
    int Connect(const std::string& host, int port, bool implicitTls);
    // TLS handshake on the open plain connection. Bytes the server sent before it are dropped:
    // nothing read before the handshake may pass for protected data.
    int StartTls();

    // The next line with its line end (LF or CR LF) as received. `maxLength` counts every byte
    // of the line including its end. A last line without a line end is returned when the server
    // closes the connection; after it, ClientCode::ConnectionClosed.
    int ReadLine(std::string& line, std::size_t maxLength, OverlongLine overlong = OverlongLine::Cut);

    // Sends the bytes in blocks of at most SendBlockSize(), each traced before it is sent.
    int Send(std::string_view data);
    // Sends `data` but traces `traceText` in its place: for credentials.
    int SendMasked(std::string_view data, std::string_view traceText);
    // The socket's send buffer size, the natural size of one block.
    std::size_t SendBlockSize() const;

    // Closes the socket without a word to the server. Harmless when closed.
    void Close();
    bool IsOpen() const;
    bool IsSecure() const;
    // What lay behind the last failure (system or TLS reason), for logs; "" after a success.
    const std::string& FailureDetail() const;

    // Sets a deadline for its lifetime and restores the one before: nested scopes keep the
    // earlier of the two.
    class DeadlineScope {
    public:
        DeadlineScope(LineConnection& connection, std::chrono::steady_clock::time_point deadline);
        ~DeadlineScope();
        DeadlineScope(const DeadlineScope&) = delete;
        DeadlineScope& operator=(const DeadlineScope&) = delete;

    private:
        LineConnection& connection_;
        std::chrono::steady_clock::time_point before_;
    };

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Utility
