// A real SMTP server for integration tests: Debian's python3-aiosmtpd, run by
// smtp_test_server.py on a free port of 127.0.0.1 with its configuration in a folder of its own.
// It offers STARTTLS with a certificate of a throw-away CA and AUTH when asked, records every
// command, envelope and message it receives, and plays scripted faults (see the script's header
// for the fault keys), changeable while it runs.
//
//   testsupport::SmtpTestServer server({.login = "ann", .password = "secret"});
//   setenv("SSL_CERT_FILE", server.Certificates().caFile.c_str(), 1);
//   ... send to 127.0.0.1:server.Port() ...
//   EXPECT_EQ(server.Messages().at(0).recipients, ...);
#pragma once

#include "support/ChildProcess.h"
#include "support/TestCertificates.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct SmtpServerOptions {
    bool startTls = true;
    std::string login; // empty: no AUTH offered
    std::string password;
    std::vector<std::string> mechanisms{"LOGIN", "PLAIN", "CRAM-MD5"};
    bool requireTlsForAuth = false;
    // The certificate served; empty: one of a new CA made for this server.
    std::optional<TestCertificates> certificates;
    // Where it listens: another loopback address (127.0.0.2, ...) lets several servers share one
    // port, as the mail exchangers of a domain all listen on the SMTP port. Port 0: a free one.
    std::string host = "127.0.0.1";
    int port = 0;
};

struct ReceivedSmtpMessage {
    std::string from;
    std::vector<std::string> recipients;
    bool tls = false;
    std::string login; // who authenticated, "" for nobody
    std::string content; // the bytes received, dot-stuffing removed
    // When the server had the whole message, by the system clock (microseconds).
    std::chrono::system_clock::time_point arrivedAt;
};

class SmtpTestServer {
public:
    // "" when the server can run on this machine, else why not: the test skips with the text.
    static std::string MissingReason();

    // Starts the server and waits until it accepts connections; throws when it cannot start.
    explicit SmtpTestServer(SmtpServerOptions options = {});
    // Starts a server whose CA the process trusts from now on (SSL_CERT_FILE points at it).
    static std::unique_ptr<SmtpTestServer> StartTrusted(SmtpServerOptions options = {});
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    int Port() const { return port_; }
    const TestCertificates& Certificates() const { return certificates_; }
    const std::filesystem::path& Folder() const { return folder_; }

    // Replaces the scripted faults with a JSON object ("{}" for none); the next command sees it.
    void SetFaults(const std::string& json);
    // Accepted messages in the order they arrived.
    std::vector<ReceivedSmtpMessage> Messages() const;
    // How many messages were accepted so far; cheap enough to poll while thousands arrive.
    int CountMessages() const;
    // "<connection> <command> <argument>" per command received, in order.
    std::vector<std::string> Commands() const;
    // How many commands received begin with `command` ("RSET", "RCPT", "MAIL" ...).
    int CountCommands(const std::string& command) const;
    // How many connections sent at least one command.
    int CountConnections() const;

private:
    std::filesystem::path folder_;
    TestCertificates certificates_;
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

} // namespace testsupport
