/*
 * Accepts loopback connections on a thread of its own and runs the test's script on them one after
 * another. The script reads and writes through a Peer, which uses the socket directly until a TLS
 * handshake starts and the TLS session from then on. What a Peer reads also goes into one log
 * shared with the test's thread under a mutex. An atomic flag ends both the accept loop and a
 * stalled script, and the destructor waits for the thread before it frees what the thread uses.
 */
#include "support/ScriptedServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr int silenceLimitSeconds = 10;

} // namespace

ScriptedServer::Peer::Peer(ScriptedServer& server, int socket, int number)
    : server_(server), socket_(socket), number_(number)
{
}

bool ScriptedServer::Peer::Fill()
{
    if (socket_ < 0)
        return false;
    char chunk[4096];
    // A closed connection, an error and the receive timeout all come out as a count of 0 or less,
    // and the caller sees them alike. Under TLS the bytes recorded below are already decrypted.
    long count = tls_ ? SSL_read(tls_, chunk, sizeof chunk) : recv(socket_, chunk, sizeof chunk, 0);
    if (count <= 0)
        return false;
    buffer_.append(chunk, static_cast<std::size_t>(count));
    server_.Record(std::string_view(chunk, static_cast<std::size_t>(count)));
    return true;
}

std::string ScriptedServer::Peer::ReadLine()
{
    // One read may bring several lines or part of one: from "A\r\nB" the first call returns
    // "A\r\n" and "B" waits for the rest of its line. If the connection ends first, "B" stays in
    // the buffer and the result is "".
    for (;;) {
        auto end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end + 1);
            buffer_.erase(0, end + 1);
            return line;
        }
        if (!Fill())
            return {};
    }
}

void ScriptedServer::Peer::Write(std::string_view bytes)
{
    if (socket_ < 0)
        return;
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a send to a client that has gone fail with an error instead of ending
        // the test process with SIGPIPE. A call may take part of the bytes, so the loop goes on
        // with the remainder.
        long count = tls_ ? SSL_write(tls_, bytes.data(), static_cast<int>(bytes.size()))
                          : send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

bool ScriptedServer::Peer::StartTls()
{
    if (socket_ < 0 || !server_.context_)
        return false;
    // Plain text read ahead of the handshake is dropped, so that it cannot pass for a line
    // received over TLS.
    buffer_.clear();
    tls_ = SSL_new(server_.context_);
    SSL_set_fd(tls_, socket_);
    if (SSL_accept(tls_) == 1)
        return true;
    // OpenSSL keeps its errors in a queue per thread, and this thread goes on to serve later
    // connections; a leftover entry could be taken for an error of theirs.
    ERR_clear_error();
    return false;
}

void ScriptedServer::Peer::Close()
{
    // The session goes before its socket: SSL_free leaves a descriptor set with SSL_set_fd open,
    // so it is closed separately. The reset values make a second call harmless, as when the script
    // closed the connection itself.
    if (tls_) {
        SSL_free(tls_);
        tls_ = nullptr;
    }
    if (socket_ >= 0) {
        close(socket_);
        socket_ = -1;
    }
}

void ScriptedServer::Peer::Stall()
{
    while (!server_.stopping_)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

ScriptedServer::ScriptedServer(Script script, std::optional<TestCertificates> tls, bool implicitTls)
    : script_(std::move(script)), implicitTls_(implicitTls)
{
    if (tls) {
        context_ = SSL_CTX_new(TLS_server_method());
        if (!context_ ||
            SSL_CTX_use_certificate_chain_file(context_, tls->certificateFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context_, tls->keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("the test server cannot load its certificate");
    }
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still zero, which lets the kernel pick a free port; getsockname then reads back
    // which one it chose.
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the test server cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    // Started last, because Serve uses the listener and the TLS context from its first moment.
    thread_ = std::thread([this] { Serve(); });
}

ScriptedServer::~ScriptedServer()
{
    // The flag comes before the join, or Serve would never return. A script waiting in a read can
    // hold the join up until its receive timeout.
    stopping_ = true;
    thread_.join();
    close(listener_);
    if (context_)
        SSL_CTX_free(context_);
}

void ScriptedServer::Serve()
{
    int number = 0;
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The short timeout brings the loop back to the flag even when no client connects; a plain
        // accept would block there.
        if (poll(&waiting, 1, 50) <= 0)
            continue;
        int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        timeval limit{silenceLimitSeconds, 0};
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        Peer peer(*this, socket, ++number);
        // A failed implicit handshake skips the script, yet the connection still uses up a number
        // and counts as finished.
        if (!implicitTls_ || peer.StartTls())
            script_(peer);
        peer.Close();
        // Counted after the close, so a test that sees the number rise knows that the server's end
        // is already closed.
        ++finished_;
    }
}

void ScriptedServer::Record(std::string_view bytes)
{
    std::lock_guard<std::mutex> lock(receivedMutex_);
    received_.append(bytes);
}

std::string ScriptedServer::Received()
{
    std::lock_guard<std::mutex> lock(receivedMutex_);
    return received_;
}

} // namespace testsupport
