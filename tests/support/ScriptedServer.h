// A loopback server for client tests that plays a script written in the test: it accepts one
// connection at a time on a free port of 127.0.0.1, plain or over TLS (from the first byte or
// after the script asks), and hands each to the script on its own thread. Everything the client
// sent is kept for the test to compare. Reads give up after ten seconds, so a client that stops
// talking cannot hang the test.
#pragma once

#include "support/TestCertificates.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace testsupport {

class ScriptedServer {
public:
    // One accepted connection as the script sees it.
    class Peer {
    public:
        // The next line with its line end; "" when the client closed or went silent.
        std::string ReadLine();
        void Write(std::string_view bytes);
        // Server side of a TLS handshake; false when it failed.
        bool StartTls();
        // Closes at once; unread client data makes the kernel send a reset.
        void Close();
        // Answers nothing more and keeps the connection open until the server is destroyed: a
        // peer that hangs in the middle of a conversation.
        void Stall();
        // Number of the connection, from 1.
        int Number() const { return number_; }

    private:
        friend class ScriptedServer;
        Peer(ScriptedServer& server, int socket, int number);
        bool Fill();

        ScriptedServer& server_;
        int socket_;
        int number_;
        SSL* tls_ = nullptr;
        std::string buffer_;
    };
    using Script = std::function<void(Peer&)>;

    // `tls`: the certificate to serve; `implicitTls`: handshake before the script runs.
    explicit ScriptedServer(Script script, std::optional<TestCertificates> tls = std::nullopt,
                            bool implicitTls = false);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int Port() const { return port_; }
    // What every connection's client sent so far (after TLS, the plain text), in order.
    std::string Received();
    // Connections the script has finished.
    int FinishedConnections() const { return finished_; }

private:
    void Serve();
    void Record(std::string_view bytes);

    Script script_;
    SSL_CTX* context_ = nullptr;
    bool implicitTls_ = false;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> finished_{0};
    std::mutex receivedMutex_;
    std::string received_;
    std::thread thread_;
};

} // namespace testsupport
