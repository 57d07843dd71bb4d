/*
 * Carries line-based mail traffic over one socket. Name lookup, connecting and all TLS work run as
 * Asio operations that Await drives to their end, while plain reads and writes use poll, recv and
 * send directly. ReadLine cuts lines out of a receive buffer that Fill tops up, and Send hands
 * blocks to Write; Fill and Write choose the path by the flag that a successful Handshake sets.
 * Connect comes first and StartTls may follow. A failed read, send or handshake ends in Close, so
 * the object then needs a new Connect.
 */
#include "utility/net/LineConnection.h"

#include "utility/net/ClientCodes.h"
#include "utility/net/SocketLogger.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace Utility {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using ErrorCode = boost::system::error_code;

namespace {

// Longest single wait before the cancel check is asked again; a larger value makes a cancel take
// effect later.
constexpr auto pollInterval = std::chrono::milliseconds(100);
constexpr std::size_t readChunk = 16384;
constexpr std::size_t smallestBlock = 1024;
constexpr std::size_t largestBlock = 256 * 1024;

// Maps the system's own connect errors. A wait that runs into our deadline never gets here,
// because Await returns its time-out code itself.
int ConnectFailureCode(const ErrorCode& error)
{
    if (error == asio::error::connection_refused)
        return ClientCode::ConnectionRefused;
    if (error == asio::error::timed_out)
        return ClientCode::ConnectTimedOut;
    return ClientCode::ConnectFailed;
}

// Sorts OpenSSL's verify results into the three certificate codes. A certificate that is not valid
// yet shares the code of an expired one; a self-signed one falls to the default.
int VerifyFailureCode(long result)
{
    switch (result) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return ClientCode::CertificateNameMismatch;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return ClientCode::CertificateExpired;
    default:
        return ClientCode::CertificateUntrusted;
    }
}

bool IsEndOfStream(const ErrorCode& error)
{
    // A TLS peer that closes without close_notify is as gone as a plain one.
    return error == asio::error::eof || error == ssl::error::stream_truncated;
}

} // namespace

struct LineConnection::Impl {
    Impl() : tlsContext(ssl::context::tls_client)
    {
        tlsContext.set_options(ssl::context::default_workarounds | ssl::context::no_compression);
    }

    // The earlier of an operation's own deadline and the caller's.
    Clock::time_point Bounded(Clock::time_point own) const { return std::min(own, outerDeadline); }
    // Counted from the moment of the call, so each caller starts a new period: with a time-out of
    // 30 s and an outer deadline 10 s away, the wait ends after 10 s.
    Clock::time_point IoDeadline() const { return Bounded(Clock::now() + ioTimeout); }

    // Runs the I/O until `done`, the deadline or a cancel. On time-out or cancel the socket is
    // closed (with `abort` for operations that are not on it) and the outstanding handler is run
    // out before returning, so no handler outlives the buffers it writes.
    int Await(const bool& done, Clock::time_point deadline, int timeoutCode,
              const std::function<void()>& abort = {});
    // Ends an operation that is still under way; returns once its handler has run.
    void Abandon(const bool& done, const std::function<void()>& abort);

    int Resolve(const std::string& host, int port, Clock::time_point deadline,
                tcp::resolver::results_type& endpoints);
    int Handshake(Clock::time_point deadline);
    void LoadTrustedCertificates();
    int Fill(Clock::time_point deadline);
    int Write(std::string_view block);
    // A plain socket is read and written directly, with one poll for each wait: the reactor
    // would add a look for ready handlers after every send and a read that finds nothing yet.
    int FillPlain(std::size_t kept, Clock::time_point deadline);
    int WritePlain(std::string_view block, Clock::time_point deadline);
    int WaitForSocket(short events, Clock::time_point deadline);
    int SocketHandle() { return stream->lowest_layer().native_handle(); }
    bool Cancelled() const { return cancelled && cancelled(); }
    // A view into the buffer: Fill moves and resizes that buffer, so the view must be taken again
    // after each Fill.
    std::string_view Pending() const { return std::string_view(pending).substr(pendingStart); }
    // Only moves the start; the bytes are erased by the next Fill. `count` must not exceed
    // Pending().size(), or the next Pending() throws.
    void Consume(std::size_t count) { pendingStart += count; }
    void Trace(std::string_view line) const
    {
        if (trace && !line.empty())
            trace->OnReceive(line.data(), line.size());
    }
    void CloseSocket();

    // Declared before the stream, so destroyed after it: the stream's socket is registered with
    // this context.
    asio::io_context io;
    ssl::context tlsContext;
    // The TLS context outlives single connections, so one load serves every later handshake of
    // this object.
    bool trustedLoaded = false;
    // Used for plain connections too, through its lowest layer, so that StartTls can begin TLS on
    // the same socket. Null before a connect and after Close.
    std::unique_ptr<ssl::stream<tcp::socket>> stream;
    bool secure = false;
    // The server has closed its side. Remembered, because the reactor reports the end only
    // once: a later read would wait for an event that never comes.
    bool peerClosed = false;
    bool verify = true;
    // Kept from Connect, since a later StartTls checks the certificate against it.
    std::string host;
    std::chrono::seconds connectTimeout{30};
    std::chrono::seconds ioTimeout{30};
    // The maximum stands for no deadline set by the caller, so Bounded then gives the operation's
    // own.
    Clock::time_point outerDeadline = Clock::time_point::max();
    std::function<bool()> cancelled;
    SocketLogger* trace = nullptr;
    std::string pending; // received bytes; those before pendingStart are handed out already
    std::size_t pendingStart = 0;
    std::size_t blockSize = 16384;
    std::string detail;
};

int LineConnection::Impl::Await(const bool& done, Clock::time_point deadline, int timeoutCode,
                                const std::function<void()>& abort)
{
    // Handshakes and connects take several internal handlers, so one run is not enough: only the
    // caller's final handler sets `done`. An operation that has finished wins over a cancel or a
    // deadline that comes at the same moment.
    while (!done) {
        if (Cancelled()) {
            Abandon(done, abort);
            detail = "cancelled by the caller";
            return ClientCode::Aborted;
        }
        auto now = Clock::now();
        if (now >= deadline) {
            Abandon(done, abort);
            detail = "no answer within the time-out";
            return timeoutCode;
        }
        // An io_context that ran out of work stays stopped, and without the restart the run below
        // would return at once.
        io.restart();
        // With 250 ms left the waits are at most 100, 100 and 50 ms.
        io.run_one_for(std::min<Clock::duration>(deadline - now, pollInterval));
    }
    return ClientCode::Success;
}

void LineConnection::Impl::Abandon(const bool& done, const std::function<void()>& abort)
{
    if (abort)
        abort();
    // Closing makes the socket's outstanding operations complete with an error, which lets the
    // loop below reach the final handler. That loop has no time limit of its own, so an operation
    // not on the socket needs `abort`.
    CloseSocket();
    io.restart();
    while (!done && io.run_one() > 0) {
    }
}

// Closes the socket but keeps the stream object, because handlers still outstanding in Abandon
// refer to it. Close() releases it later.
void LineConnection::Impl::CloseSocket()
{
    if (!stream)
        return;
    ErrorCode ignored;
    stream->lowest_layer().close(ignored);
}

int LineConnection::Impl::Resolve(const std::string& hostName, int port, Clock::time_point deadline,
                                  tcp::resolver::results_type& endpoints)
{
    tcp::resolver resolver(io);
    bool done = false;
    ErrorCode error;
    // numeric_service takes the port as digits, without a search in the system's service names.
    resolver.async_resolve(hostName, std::to_string(port), tcp::resolver::numeric_service,
                           [&](const ErrorCode& result, tcp::resolver::results_type found) {
                               error = result;
                               endpoints = std::move(found);
                               done = true;
                           });
    if (int code = Await(done, deadline, ClientCode::ConnectTimedOut, [&] { resolver.cancel(); }))
        return code;
    if (error) {
        detail = error.message();
        return ClientCode::AddressInvalid;
    }
    return ClientCode::Success;
}

void LineConnection::Impl::LoadTrustedCertificates()
{
    if (trustedLoaded)
        return;
    ErrorCode error;
    tlsContext.set_default_verify_paths(error); // without them nothing is trusted: verify fails
    trustedLoaded = true;
}

// Needs an open stream and leaves closing it after a failure to the caller. Connect passes what
// remains of its own deadline, StartTls a new I/O deadline.
int LineConnection::Impl::Handshake(Clock::time_point deadline)
{
    SSL* session = stream->native_handle();
    ErrorCode notAddress;
    // Parsed only to learn whether the host is an IP literal. The server name extension carries
    // DNS names only, so a literal is not sent, and it is checked against the certificate's IP
    // entries instead of its names.
    asio::ip::make_address(host, notAddress);
    if (notAddress)
        SSL_set_tlsext_host_name(session, host.c_str());
    if (verify) {
        LoadTrustedCertificates();
        // The name or address set below becomes part of OpenSSL's own verification, so a mismatch
        // fails the handshake like an untrusted chain does.
        stream->set_verify_mode(ssl::verify_peer);
        if (notAddress)
            SSL_set1_host(session, host.c_str());
        else
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session), host.c_str());
    } else {
        stream->set_verify_mode(ssl::verify_none);
    }

    bool done = false;
    ErrorCode error;
    stream->async_handshake(ssl::stream_base::client, [&](const ErrorCode& result) {
        error = result;
        done = true;
    });
    if (int code = Await(done, deadline, ClientCode::TimedOut))
        return code;
    if (error) {
        // Tells a rejected certificate from other TLS errors. With the check off, OpenSSL can
        // still record a bad result, so it counts only when `verify` is set.
        long result = SSL_get_verify_result(session);
        if (verify && result != X509_V_OK) {
            detail = X509_verify_cert_error_string(result);
            return VerifyFailureCode(result);
        }
        detail = error.message();
        return ClientCode::TlsFailed;
    }
    // From here on Fill and Write go through TLS.
    secure = true;
    return ClientCode::Success;
}

// Adds one read's worth of bytes, at most readChunk, behind those not yet handed out. One call
// need not complete a line; ReadLine calls again until it has one.
int LineConnection::Impl::Fill(Clock::time_point deadline)
{
    if (peerClosed)
        return ClientCode::ConnectionClosed;
    // Drops what was handed out: with 100 bytes and pendingStart 60, the last 40 move to the front
    // and `kept` is 40.
    pending.erase(0, pendingStart);
    pendingStart = 0;
    std::size_t kept = pending.size();
    if (!secure)
        return FillPlain(kept, deadline);
    pending.resize(kept + readChunk);
    bool done = false;
    ErrorCode error;
    std::size_t received = 0;
    auto handler = [&](const ErrorCode& result, std::size_t count) {
        error = result;
        received = count;
        done = true;
    };
    stream->async_read_some(asio::buffer(pending.data() + kept, readChunk), handler);
    int code = Await(done, deadline, ClientCode::TimedOut);
    // Cut back even after a failure, or the unfilled room would pass for received bytes. With 40
    // kept and 500 received the size goes from 16424 to 540.
    pending.resize(kept + received);
    if (code)
        return code;
    if (error) {
        detail = error.message();
        peerClosed = IsEndOfStream(error);
        return peerClosed ? ClientCode::ConnectionClosed : ClientCode::ReceiveFailed;
    }
    return ClientCode::Success;
}

int LineConnection::Impl::Write(std::string_view block)
{
    if (!secure)
        return WritePlain(block, IoDeadline());
    bool done = false;
    ErrorCode error;
    auto handler = [&](const ErrorCode& result, std::size_t) {
        error = result;
        done = true;
    };
    // async_write completes only when the whole block is written or an error occurs, so the
    // handler can ignore the count.
    asio::async_write(*stream, asio::buffer(block.data(), block.size()), handler);
    if (int code = Await(done, IoDeadline(), ClientCode::TimedOut))
        return code;
    if (error) {
        detail = error.message();
        return ClientCode::SendFailed;
    }
    return ClientCode::Success;
}

// The plain path's counterpart of Await. No handler is outstanding here, so closing the socket is
// enough to give up.
int LineConnection::Impl::WaitForSocket(short events, Clock::time_point deadline)
{
    for (;;) {
        if (Cancelled()) {
            CloseSocket();
            detail = "cancelled by the caller";
            return ClientCode::Aborted;
        }
        auto now = Clock::now();
        if (now >= deadline) {
            CloseSocket();
            detail = "no answer within the time-out";
            return ClientCode::TimedOut;
        }
        // Rounded up: a remaining 0.4 ms cut down to 0 would make poll return at once and the loop
        // spin until the deadline.
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::min<Clock::duration>(deadline - now, pollInterval));
        pollfd watched{SocketHandle(), events, 0};
        // Readiness, an error or a hang-up: the next read or write tells which.
        if (::poll(&watched, 1, static_cast<int>(wait.count())) > 0)
            return ClientCode::Success;
    }
}

int LineConnection::Impl::FillPlain(std::size_t kept, Clock::time_point deadline)
{
    pending.resize(kept + readChunk);
    for (;;) {
        if (int code = WaitForSocket(POLLIN, deadline)) {
            pending.resize(kept);
            return code;
        }
        // Does not block even after poll reported data: there may be nothing to read after all,
        // and a blocking recv would ignore both deadline and cancel check. The loop then waits
        // again under the same deadline.
        ssize_t received = ::recv(SocketHandle(), pending.data() + kept, readChunk, MSG_DONTWAIT);
        if (received > 0) {
            pending.resize(kept + static_cast<std::size_t>(received));
            return ClientCode::Success;
        }
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        pending.resize(kept);
        // The room offered is never empty, so 0 can only mean that the server has closed its side.
        if (received == 0) {
            detail = "End of file";
            peerClosed = true;
            return ClientCode::ConnectionClosed;
        }
        detail = std::system_category().message(errno);
        return ClientCode::ReceiveFailed;
    }
}

// Sends first and waits only when the socket's buffer is full. If 10000 of 16384 bytes are taken,
// the remaining 6384 are tried next, all under the one deadline of the block.
int LineConnection::Impl::WritePlain(std::string_view block, Clock::time_point deadline)
{
    while (!block.empty()) {
        // Without MSG_NOSIGNAL, a send on a connection the peer has closed would raise SIGPIPE,
        // which ends the process by default.
        ssize_t sent = ::send(SocketHandle(), block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) {
            block.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            detail = std::system_category().message(errno);
            return ClientCode::SendFailed;
        }
        if (int code = WaitForSocket(POLLOUT, deadline))
            return code;
    }
    return ClientCode::Success;
}

LineConnection::LineConnection() : impl_(std::make_unique<Impl>()) {}

// Defined here because the header only declares Impl, and deleting it needs the complete type.
LineConnection::~LineConnection()
{
    Close();
}

void LineConnection::SetVerifyCertificates(bool verify)
{
    impl_->verify = verify;
}

void LineConnection::SetTimeouts(std::chrono::seconds connect, std::chrono::seconds io)
{
    impl_->connectTimeout = connect;
    impl_->ioTimeout = io;
}

void LineConnection::SetCancelCheck(std::function<bool()> cancelled)
{
    impl_->cancelled = std::move(cancelled);
}

void LineConnection::SetTrace(SocketLogger* trace)
{
    impl_->trace = trace;
}

void LineConnection::SetDeadline(std::chrono::steady_clock::time_point deadline)
{
    impl_->outerDeadline = deadline;
}

void LineConnection::ClearDeadline()
{
    impl_->outerDeadline = Clock::time_point::max();
}

std::chrono::seconds LineConnection::IoTimeout() const
{
    return impl_->ioTimeout;
}

// A scope can only shorten the wait: inside one that ends in 10 s, a scope of 30 s changes
// nothing. The connection must outlive the scope.
LineConnection::DeadlineScope::DeadlineScope(LineConnection& connection, Clock::time_point deadline)
    : connection_(connection), before_(connection.impl_->outerDeadline)
{
    connection_.impl_->outerDeadline = std::min(before_, deadline);
}

LineConnection::DeadlineScope::~DeadlineScope()
{
    // Also overwrites a SetDeadline or ClearDeadline made during the scope, and scopes must end in
    // the reverse order of their start.
    connection_.impl_->outerDeadline = before_;
}

int LineConnection::Connect(const std::string& host, int port, bool implicitTls)
{
    Close();
    Impl& self = *impl_;
    self.detail.clear();
    self.host = host;
    if (port <= 0 || port > 65535) {
        self.detail = "port out of range";
        return ClientCode::ConnectFailed;
    }
    if (host.empty()) {
        // The resolver would take an empty name for this machine, and the mail would go to
        // whatever listens here.
        self.detail = "no host name";
        return ClientCode::AddressInvalid;
    }
    // Computed once for all steps: if lookup takes 4 s and connecting 6 s of 30 s, an implicit TLS
    // handshake has 20 s left.
    auto deadline = self.Bounded(Clock::now() + self.connectTimeout);
    tcp::resolver::results_type endpoints;
    if (int code = self.Resolve(host, port, deadline, endpoints))
        return code;

    // New for each connection, as a TLS session that has been used does not start afresh for
    // another server.
    self.stream = std::make_unique<ssl::stream<tcp::socket>>(self.io, self.tlsContext);
    bool done = false;
    ErrorCode error;
    // Tries the resolved endpoints in turn until one accepts; `error` is set only if none does.
    asio::async_connect(self.stream->lowest_layer(), endpoints,
                        [&](const ErrorCode& result, const tcp::endpoint&) {
                            error = result;
                            done = true;
                        });
    int code = self.Await(done, deadline, ClientCode::ConnectTimedOut);
    if (!code && error) {
        self.detail = error.message();
        code = ConnectFailureCode(error);
    }
    if (!code) {
        ErrorCode ignored;
        auto& socket = self.stream->lowest_layer();
        socket.set_option(tcp::no_delay(true), ignored); // we write whole blocks ourselves
        asio::socket_base::send_buffer_size size;
        socket.get_option(size, ignored);
        // If the size cannot be read it stays 0 and the block becomes 1024 bytes; a buffer of 1 MB
        // gives 256 KB.
        self.blockSize = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(size.value(), 0)),
                                                 smallestBlock, largestBlock);
    }
    if (!code && implicitTls)
        code = self.Handshake(deadline);
    if (code) {
        std::string detail = self.detail;
        Close();
        self.detail = detail;
    }
    return code;
}

int LineConnection::StartTls()
{
    Impl& self = *impl_;
    self.detail.clear();
    if (!IsOpen())
        return ClientCode::NotConnected;
    // A second call does no second handshake and keeps the buffered bytes.
    if (self.secure)
        return ClientCode::Success;
    self.pending.clear();
    self.pendingStart = 0;
    int code = self.Handshake(self.IoDeadline());
    if (code) {
        std::string detail = self.detail;
        Close();
        self.detail = detail;
    }
    return code;
}

// Looks for a line end in the buffered bytes first and calls Fill only when they do not settle the
// line. Bytes behind the line stay buffered for the next call.
int LineConnection::ReadLine(std::string& line, std::size_t maxLength, OverlongLine overlong)
{
    Impl& self = *impl_;
    self.detail.clear();
    line.clear();
    if (!IsOpen())
        return ClientCode::NotConnected;
    // With 0, Split would return empty pieces for ever without consuming a byte.
    maxLength = std::max<std::size_t>(maxLength, 1);
    // One deadline for the whole line, however many reads it takes, so a server that sends byte by
    // byte cannot stretch it.
    auto deadline = self.IoDeadline();
    bool cut = false; // `line` holds the head of an overlong line whose rest is being dropped
    for (;;) {
        std::string_view available = self.Pending();
        if (cut) {
            auto end = available.find('\n');
            // Everything seen is consumed on each pass, so the buffer does not grow with the
            // length of the dropped rest.
            self.Consume(end == std::string_view::npos ? available.size() : end + 1);
            if (end != std::string_view::npos) {
                self.Trace(line);
                return ClientCode::Success;
            }
        } else {
            std::string_view window = available.substr(0, maxLength);
            auto end = window.find('\n');
            // A line end that is exactly the last allowed byte still counts as found. With a limit
            // of 10, a line of 12 bytes gives 10 and loses 2 under Cut, and gives 10 and then 2
            // under Split.
            if (end != std::string_view::npos || window.size() == maxLength) {
                std::size_t length = end != std::string_view::npos ? end + 1 : maxLength;
                line.assign(window.substr(0, length));
                self.Consume(length);
                if (end != std::string_view::npos || overlong == OverlongLine::Split) {
                    self.Trace(line);
                    return ClientCode::Success;
                }
                cut = true;
                continue;
            }
        }
        int code = self.Fill(deadline);
        // The socket is left open here, so the next call gets past IsOpen, and Fill's peerClosed
        // check gives it ConnectionClosed.
        if (code == ClientCode::ConnectionClosed && (cut || !self.Pending().empty())) {
            // The server's last words without a line end.
            if (!cut)
                line.assign(self.Pending().substr(0, maxLength));
            self.Consume(self.Pending().size());
            self.Trace(line);
            return ClientCode::Success;
        }
        if (code) {
            std::string detail = self.detail;
            Close();
            self.detail = detail;
            // The head of a cut line may be in here already; a failed read hands out nothing.
            line.clear();
            return code;
        }
    }
}

std::size_t LineConnection::SendBlockSize() const
{
    return impl_->blockSize;
}

int LineConnection::Send(std::string_view data)
{
    Impl& self = *impl_;
    self.detail.clear();
    if (!IsOpen())
        return ClientCode::NotConnected;
    // With a block size of 16384, 40000 bytes go out as 16384, 16384 and 7232. Empty data succeeds
    // without a write.
    for (std::size_t offset = 0; offset < data.size();) {
        std::string_view block = data.substr(offset, self.blockSize);
        if (self.trace)
            self.trace->OnSend(block.data(), block.size());
        int code = self.Write(block);
        // WritePlain asks the cancel check only when it has to wait, so a fast connection would
        // otherwise never ask. It is asked after the last block too, and Aborted can then follow a
        // complete send.
        if (!code && self.Cancelled()) {
            self.detail = "cancelled by the caller";
            code = ClientCode::Aborted;
        }
        if (code) {
            std::string detail = self.detail;
            Close();
            self.detail = detail;
            return code;
        }
        offset += block.size();
    }
    return ClientCode::Success;
}

// Takes the trace away while Send runs, so the real bytes never reach it, and puts it back
// afterwards. The replacement text is traced only on an open connection, as Send does with its
// blocks.
int LineConnection::SendMasked(std::string_view data, std::string_view traceText)
{
    SocketLogger* trace = impl_->trace;
    if (trace && IsOpen())
        trace->OnSend(traceText.data(), traceText.size());
    impl_->trace = nullptr;
    int code = Send(data);
    impl_->trace = trace;
    return code;
}

// Resets what belongs to one connection; time-outs, cancel check, trace and the failure detail
// stay.
void LineConnection::Close()
{
    Impl& self = *impl_;
    self.CloseSocket();
    self.stream.reset();
    self.secure = false;
    self.peerClosed = false;
    self.pending.clear();
    self.pendingStart = 0;
}

// Speaks of our own socket only: it stays true after the server has closed, until a read reports
// that and closes.
bool LineConnection::IsOpen() const
{
    return impl_->stream && impl_->stream->lowest_layer().is_open();
}

bool LineConnection::IsSecure() const
{
    // CloseSocket leaves the flag set, so the flag alone does not mean a live TLS connection.
    return IsOpen() && impl_->secure;
}

const std::string& LineConnection::FailureDetail() const
{
    // Refers to the live string, which the next operation clears; copy it to keep it.
    return impl_->detail;
}

} // namespace Utility
