// A real POP3 server for integration tests: Debian's Dovecot, run in the foreground with a
// configuration of its own in a temporary folder. It listens for plain POP3 offering STLS on a
// free port of 127.0.0.1, and for POP3 over TLS from the first byte on port 995, the port that
// means TLS to the clients, of a loopback address of its own (127.x.y.z; on a free port of
// 127.0.0.1 where port 995 needs a privilege the test lacks). Both serve a certificate of a
// throw-away CA for "localhost" and both addresses. Users and their passwords live in
// passwd-files; each user has a maildir into which the test puts messages directly.
//
//   testsupport::DovecotServer server;
//   server.AddUser("ann", "secret");
//   server.Deliver("ann", "Subject: hi\r\n\r\nbody\r\n");
//   setenv("SSL_CERT_FILE", server.Certificates().caFile.c_str(), 1);
//   ... POP3 to 127.0.0.1:server.Pop3Port(), POP3S to server.Pop3sHost():server.Pop3sPort() ...
//   EXPECT_EQ(server.Messages("ann").size(), 0);
//
// Dovecot will not run its login and mail processes as root: under root the fixture runs them as
// the users "dovenull" and "dovecot" of the Debian package and gives the mailboxes to "nobody";
// under any other user, everything runs as that user. The folder is reachable by those users
// (mode 0711), so it is made apart from the test's own data folder, and removed at the end.
#pragma once

#include "support/ChildProcess.h"
#include "support/TestCertificates.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

class DovecotServer {
public:
    static constexpr const char* kProgram = "/usr/sbin/dovecot";

    // "" when the server can run on this machine, else why not: the test skips with the text.
    static std::string MissingReason();

    // Starts the server and waits until both ports accept connections. Throws
    // std::runtime_error with the server's log when it cannot start.
    DovecotServer();
    ~DovecotServer();
    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    int Pop3Port() const { return pop3Port_; }
    const std::string& Pop3sHost() const { return pop3sHost_; }
    int Pop3sPort() const { return pop3sPort_; }
    const TestCertificates& Certificates() const { return certificates_; }

    // A new mailbox; the server sees the user at the next login.
    void AddUser(const std::string& user, const std::string& password);
    // Puts a message into the user's maildir as a delivery would. Messages are numbered on the
    // server in the order they were delivered. Returns the name that identifies the message.
    std::string Deliver(const std::string& user, const std::string& bytes);
    // Takes the message out of the maildir, as another client's deletion would.
    void Remove(const std::string& user, const std::string& name);
    // The messages the mailbox holds, in the order of delivery.
    std::vector<std::string> Messages(const std::string& user) const;
    // The names (of Deliver) of the messages the mailbox holds, in the order of delivery.
    std::vector<std::string> MessageNames(const std::string& user) const;
    // The server's log, for failure messages.
    std::string Log() const;

private:
    void Start();
    bool StartOn(int pop3Port, const std::string& pop3sHost, int pop3sPort);
    std::filesystem::path Maildir(const std::string& user) const;
    std::vector<std::filesystem::path> MessageFiles(const std::string& user) const;
    void GiveToMailUser(const std::filesystem::path& path) const;
    void RemoveFolder() const;

    std::filesystem::path folder_;
    TestCertificates certificates_;
    std::unique_ptr<ChildProcess> process_;
    int pop3Port_ = 0;
    std::string pop3sHost_;
    int pop3sPort_ = 0;
    uid_t mailUid_ = 0;
    gid_t mailGid_ = 0;
    int delivered_ = 0;
};

} // namespace testsupport
