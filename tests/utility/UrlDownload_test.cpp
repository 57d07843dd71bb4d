/*
 * Runs DownloadUrlToString against real sockets: a small HTTP server on its own thread inside the
 * test, and an openssl child process for TLS. Each test picks the server's behaviour by the path
 * it asks for, then checks the result, the text handed back and the message left in
 * GetLastErrorMessage. A failed download must leave the text empty, even if it held something
 * before. The last test ends the program as far as the library is concerned, so a download test
 * placed after it would be affected.
 */
#include "utility/process/UrlDownload.h"

#include "utility/runtime/LastError.h"
#include "utility/process/ProcessRunner.h"
#include "utility/process/ProgramEnd.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program; posix_spawnp hands it on, so the
// openssl child runs with the test's own environment.
extern char** environ;

namespace {

int ListenOnLoopback(int& port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    port = ntohs(address.sin_port);
    return fd;
}

// A small HTTP/1.0 server on a loopback port, serving a few fixed paths on its own thread.
// "/silent" accepts the request and never answers; "/bytes/<n>" and "/unannounced/<n>" answer
// with n bytes, with and without their length announced.
class LoopbackHttpServer {
public:
    // The members are built in the order of their declaration: port_ gets its 0 before
    // ListenOnLoopback writes the real port into it, and thread_ comes last, so Serve starts when
    // the mutex, the list and the counter already exist.
    LoopbackHttpServer() : listener_(ListenOnLoopback(port_)), thread_([this] { Serve(); }) {}
    ~LoopbackHttpServer()
    {
        // Shutting the listener down makes the blocked accept4 fail, which is how Serve ends.
        // Closing has to wait for the join, since the thread still uses the descriptor until then;
        // after the join silent_ can be read here without a lock.
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
        for (int fd : silent_)
            close(fd);
    }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::string LastAgent()
    {
        std::lock_guard lock(mutex_);
        return lastAgent_;
    }
    // Returns once the server holds `count` requests to "/silent" unanswered.
    void WaitForSilentRequests(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        // The count only grows, so a second stalled request on the same server has to be awaited
        // with 2, and a request that came in before this call is not missed.
        silentHeld_.wait(lock, [this, count] { return silentCount_ >= count; });
    }

private:
    // Takes one connection after another and answers a single request on each. A request to
    // "/silent" does not hold up the loop, because Answer returns at once and merely keeps the
    // descriptor.
    void Serve()
    {
        for (;;) {
            int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            std::string request;
            char buffer[4096];
            // A request may arrive in several pieces, so reading goes on until the blank line that
            // ends the headers.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t got = read(client, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            Answer(client, request);
        }
    }

    void Answer(int client, const std::string& request)
    {
        // The path starts after the four characters of "GET ". For "GET /ok HTTP/1.0" the next
        // blank is at 7, so 7 - 4 = 3 characters are taken: "/ok".
        std::string path = request.substr(4, request.find(' ', 4) - 4);
        if (auto at = request.find("User-Agent: "); at != std::string::npos) {
            std::lock_guard lock(mutex_);
            // The label is 12 characters long. With "User-Agent: Pursuivo/4" the line end lies 22
            // after its start, which leaves 10 characters for the value.
            lastAgent_ = request.substr(at + 12, request.find("\r\n", at) - at - 12);
        }
        if (path == "/silent") {
            // The descriptor stays open until the destructor: closing it now would end the
            // client's wait instead of letting it stall.
            silent_.push_back(client);
            std::lock_guard lock(mutex_);
            ++silentCount_;
            silentHeld_.notify_all();
            return;
        }
        std::string response;
        // The explicit 22 keeps the zero byte inside the body: 10 + 1 + 6 + 1 + 4 characters.
        // Built from the bare literal, the string would stop after "second".
        if (path == "/ok")
            response = Response("200 OK", "", std::string("first line\nsecond\0line", 22));
        else if (path == "/moved")
            response = Response("302 Found", "Location: /ok\r\n", "");
        else if (path.starts_with("/bytes/")) // "/bytes/<count>": a body of that size
            response = Response("200 OK", "", std::string(std::stoul(path.substr(7)), 'x'));
        else if (path.starts_with("/unannounced/")) // the same, ended by closing the connection
            response = "HTTP/1.0 200 OK\r\n\r\n" + std::string(std::stoul(path.substr(13)), 'x');
        else if (path == "/to-file")
            response = Response("302 Found", "Location: file:///etc/hostname\r\n", "");
        else
            response = Response("404 Not Found", "", "no such page");
        (void)!write(client, response.data(), response.size());
        close(client);
    }

    static std::string Response(const std::string& status, const std::string& headers,
                                const std::string& body)
    {
        return "HTTP/1.0 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n" + headers + "\r\n" + body;
    }

    int port_ = 0;
    int listener_;
    std::vector<int> silent_; // only touched by the server thread until it is joined
    std::mutex mutex_;
    std::string lastAgent_; // guarded by mutex_
    std::size_t silentCount_ = 0; // guarded by mutex_
    std::condition_variable silentHeld_;
    // Must stay the last member, because the thread uses the ones above as soon as it starts.
    std::thread thread_;
};

TEST(UrlDownload, ReadsTheWholeBodyOfASuccess)
{
    LoopbackHttpServer server;
    // Old content shows whether the body replaces the text or is appended to it.
    std::string text = "old";
    ASSERT_TRUE(DownloadUrlToString("Pursuivo/4", server.Url("/ok"), text))
        << GetLastErrorMessage();
    EXPECT_EQ(text, std::string("first line\nsecond\0line", 22));
    EXPECT_EQ(server.LastAgent(), "Pursuivo/4");
}

TEST(UrlDownload, FollowsRedirectsToTheWebOnly)
{
    LoopbackHttpServer server;
    std::string text;
    ASSERT_TRUE(DownloadUrlToString("Pursuivo/4", server.Url("/moved"), text))
        << GetLastErrorMessage();
    EXPECT_EQ(text.substr(0, 10), "first line");

    // The text still holds the body of "/moved" here, so the empty result shows that a refused
    // redirect clears it. A file address is refused both as the target of a redirect and when
    // asked for directly.
    EXPECT_FALSE(DownloadUrlToString("Pursuivo/4", server.Url("/to-file"), text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(DownloadUrlToString("Pursuivo/4", "file:///etc/hostname", text));
}

TEST(UrlDownload, AnErrorStatusIsAFailureNamingTheStatus)
{
    LoopbackHttpServer server;
    std::string text;
    EXPECT_FALSE(DownloadUrlToString("Pursuivo/4", server.Url("/missing"), text));
    // The 404 answer has a body, "no such page", which must not be handed over as if it were the
    // document.
    EXPECT_EQ(text, "");
    EXPECT_NE(GetLastErrorMessage().find("HTTP status 404"), std::string::npos)
        << GetLastErrorMessage();
}

TEST(UrlDownload, ABodyOverTheBoundIsRefusedAndNothingOfItKept)
{
    LoopbackHttpServer server;
    struct SizeCase {
        std::string path;
        std::size_t bound;
        bool accepted;
    };
    const std::size_t fourMb = 4 << 20;
    // Each bound is tried with an announced length and without one, where the excess shows only
    // while the body arrives. 4096 bytes under a bound of 4096 pass; 4097 do not.
    for (const SizeCase& test : {
             SizeCase{"/bytes/4096", 4096, true},
             SizeCase{"/bytes/4097", 4096, false},
             SizeCase{"/unannounced/4096", 4096, true},
             SizeCase{"/unannounced/4097", 4096, false},
             SizeCase{"/unannounced/" + std::to_string(fourMb + 1), fourMb, false},
             SizeCase{"/bytes/" + std::to_string(fourMb + 1), fourMb, false},
         }) {
        DownloadTimeouts limits;
        limits.maxBytes = test.bound;
        std::string text = "old";
        EXPECT_EQ(DownloadUrlToString("Pursuivo/4", server.Url(test.path), text, limits),
                  test.accepted)
            << test.path;
        if (test.accepted) {
            EXPECT_EQ(text.size(), test.bound) << test.path;
            continue;
        }
        EXPECT_EQ(text, "") << test.path;
        // A bound of whole megabytes is worded in MB, the smaller one in bytes.
        const std::string expected =
            test.bound == fourMb ? "larger than 4 MB" : "larger than 4096 bytes";
        EXPECT_NE(GetLastErrorMessage().find("Cannot download \"" + server.Url(test.path) +
                                              "\": the answer is " + expected),
                  std::string::npos)
            << GetLastErrorMessage();
    }
    EXPECT_EQ(DownloadTimeouts{}.maxBytes, fourMb);
}

TEST(UrlDownload, AServerThatNeverAnswersTimesOut)
{
    LoopbackHttpServer server;
    std::string text;
    DownloadTimeouts quick;
    // The system completes the connection for the listening socket, so the connect limit is met
    // and the wait for an answer is what runs out.
    quick.connect = std::chrono::seconds(2);
    quick.stalled = std::chrono::seconds(1);
    quick.total = std::chrono::seconds(5);
    EXPECT_FALSE(DownloadUrlToString("Pursuivo/4", server.Url("/silent"), text, quick));
    EXPECT_NE(GetLastErrorMessage().find("did not answer in time"), std::string::npos)
        << GetLastErrorMessage();

    int port = 0;
    int closed = ListenOnLoopback(port);
    close(closed); // nothing listens there any more
    // Here only the failure counts, not its text.
    EXPECT_FALSE(DownloadUrlToString("Pursuivo/4", "http://127.0.0.1:" + std::to_string(port) + "/",
                                     text, quick));
}

TEST(UrlDownload, AnUntrustedCertificateIsRefused)
{
    auto folder = testsupport::MakeScratchFolder("tls");
    std::string key = (folder / "key.pem").string(), certificate = (folder / "cert.pem").string();
    if (RunProcessAndWait({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                           "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out",
                           certificate, "-days", "1", "-subj", "/CN=127.0.0.1"}) != 0)
        GTEST_SKIP() << "the openssl program (package openssl) is needed for a TLS server";

    int port = 0;
    // Binds and releases a port merely to learn a free number, because openssl has to open the
    // port itself.
    close(ListenOnLoopback(port));
    std::string accept = "127.0.0.1:" + std::to_string(port);
    const char* argv[] = {
        "openssl", "s_server",  "-accept", accept.c_str(), "-cert", certificate.c_str(),
        "-key",    key.c_str(), "-www",    "-quiet",       nullptr};
    pid_t server = 0;
    ASSERT_EQ(posix_spawnp(&server, "openssl", nullptr, nullptr, const_cast<char**>(argv), environ),
              0);

    std::string text;
    bool refused = false;
    // The child needs time to start listening. Until then the download fails for lack of a
    // connection; once it answers, the failure must name the certificate. The pauses add up to at
    // most 100 * 50 ms = 5 s. The checks in the loop do not leave the test, so the child is ended
    // and reaped below in either case.
    for (int attempt = 0; attempt < 100 && !refused; ++attempt) {
        EXPECT_FALSE(DownloadUrlToString("Pursuivo/4", "https://" + accept + "/", text));
        refused = GetLastErrorMessage().find("certificate") != std::string::npos;
        if (!refused)
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // server still starting
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    EXPECT_TRUE(refused) << GetLastErrorMessage();
}

// A server that never answers holds a request until it is cancelled, with the default time-outs
// of a minute and more: the cancel flag, then the program's end, abandon it. Last in the file:
// the end of the program cannot be taken back.
TEST(UrlDownload, ACancelOrTheProgramsEndAbandonsAStalledRequest)
{
    LoopbackHttpServer server;
    std::string text;
    std::atomic<bool> cancel{false};
    std::thread canceller([&cancel, &server] {
        server.WaitForSilentRequests(1); // the request is under way: the cancel lands in it
        cancel = true;
    });
    EXPECT_FALSE(DownloadUrlToString("Pursuivo/4", server.Url("/silent"), text, {}, &cancel));
    canceller.join();
    EXPECT_NE(GetLastErrorMessage().find("abandoned"), std::string::npos) << GetLastErrorMessage();

    // No cancel flag is passed this time, so the program's end is what abandons the request. The
    // count is 2 because the cancelled request is still included.
    std::thread ending([&server] {
        server.WaitForSilentRequests(2);
        RequestProgramEnd();
    });
    EXPECT_FALSE(DownloadUrlToString("Pursuivo/4", server.Url("/silent"), text));
    ending.join();
    EXPECT_NE(GetLastErrorMessage().find("abandoned"), std::string::npos) << GetLastErrorMessage();
}

} // namespace
