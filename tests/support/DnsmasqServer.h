// A real dnsmasq on a free loopback port for integration tests: it answers only from the
// configuration lines the test gives (no upstream, no hosts file), on UDP and TCP.
//
//   if (!testsupport::DnsmasqServer::IsInstalled()) GTEST_SKIP() <<
//   testsupport::DnsmasqServer::kMissing; testsupport::DnsmasqServer
//   dns({"mx-host=example.test,mx1.example.test,10", "local=/test/"}); client asks dns.Address() //
//   "127.0.0.1:<port>"
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

class DnsmasqServer {
public:
    static constexpr const char* kProgram = "/usr/sbin/dnsmasq";
    static constexpr const char* kMissing =
        "dnsmasq is not installed (Debian package dnsmasq-base, listed in scripts/packages.txt)";

    static bool IsInstalled();

    // Writes the lines as dnsmasq.conf into a new scratch folder and starts the server; returns
    // once it accepts connections. Throws std::runtime_error with its log when it cannot start.
    explicit DnsmasqServer(const std::vector<std::string>& configLines);
    ~DnsmasqServer();
    DnsmasqServer(const DnsmasqServer&) = delete;
    DnsmasqServer& operator=(const DnsmasqServer&) = delete;

    unsigned short Port() const { return port_; }
    // "127.0.0.1:<port>", the form a DNS server setting takes.
    std::string Address() const;
    // The server's log (queries included), for failure messages.
    std::string Log() const;

    // Ends the server and waits for it; later queries find nobody listening. Safe to repeat.
    void Stop();

private:
    bool StartOn(unsigned short port);

    std::filesystem::path folder_;
    unsigned short port_ = 0;
    pid_t process_ = -1;
};

} // namespace testsupport
