/*
 * Runs each MX or address lookup as one blocking call on top of the asynchronous c-ares library. A
 * lookup opens a channel of its own, starts the query with a callback and a result struct on the
 * stack, then polls the channel's sockets on the calling thread until the callback has marked the
 * struct as done. MX answers go as raw bytes to ReadMxAnswer, while addresses are collected in the
 * callback itself. Lookups share only the one-time library start and the client's server text.
 */
#include "senddaemon/DnsCaresClient.h"

#include "senddaemon/DnsMxAnswer.h"
#include "utility/runtime/LastError.h"
#include "utility/text/TrimText.h"

#include <ares.h>
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>

namespace SendDaemon {

namespace {

// Per server: 5 s, then 10 s for the second try (c-ares doubles the wait each round), so a silent
// server costs a sender at most about 15 s per domain.
constexpr int kTimeoutMilliseconds = 5000;
constexpr int kTries = 2;

using Channel = std::unique_ptr<ares_channeldata, decltype(&ares_destroy)>;

// Threads that arrive together wait for the one start, and its kept status makes later calls fail
// for the same reason. The error is set outside call_once, so threads that did not run the start
// get it too.
bool InitialiseLibrary()
{
    static std::once_flag once;
    static int status = ARES_SUCCESS;
    std::call_once(once, [] { status = ares_library_init(ARES_LIB_INIT_ALL); });
    if (status != ARES_SUCCESS)
        SetLastErrorMessage("The DNS resolver library could not start: %s", ares_strerror(status));
    return status == ARES_SUCCESS;
}

// Reads "<IPv4>[:port]", "<IPv6>" or "[<IPv6>][:port]"; port 53 when none is given.
bool ParseServerAddress(const std::string& text, ares_addr_port_node& server)
{
    std::string host = text;
    std::string port;
    // Brackets part an IPv6 address from its port: "[2001:db8::1]:5353" gives the host
    // "2001:db8::1" and the port "5353". Behind the bracket, "[::1]53" and "[::1]:" are refused.
    if (!text.empty() && text.front() == '[') {
        std::size_t close = text.find(']');
        if (close == std::string::npos)
            return false;
        host = text.substr(1, close - 1);
        std::string rest = text.substr(close + 1);
        if (!rest.empty() && (rest.front() != ':' || rest.size() == 1))
            return false;
        port = rest.empty() ? "" : rest.substr(1);
    } else if (std::count(text.begin(), text.end(), ':') == 1) {
        // A single colon can only part an IPv4 address from its port. A bare IPv6 address holds at
        // least two, so it skips this branch and stays whole in host.
        std::size_t colon = text.find(':');
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (port.empty())
            return false;
    }
    int number = 53;
    if (!port.empty()) {
        // from_chars skips no blanks and stops at the first character that is no digit, so the end
        // test refuses "53x"; the range test refuses 0 and 65536.
        auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
        if (error != std::errc() || end != port.data() + port.size() || number < 1 ||
            number > 65535)
            return false;
    }
    // Clearing the struct also clears its next pointer, which makes it a list of one server for
    // ares_set_servers_ports.
    server = ares_addr_port_node{};
    server.udp_port = server.tcp_port = number;
    if (inet_pton(AF_INET, host.c_str(), &server.addr.addr4) == 1) {
        server.family = AF_INET;
        return true;
    }
    if (inet_pton(AF_INET6, host.c_str(), &server.addr.addr6) == 1) {
        server.family = AF_INET6;
        return true;
    }
    return false;
}

// A channel that asks `server`, or the servers of resolv.conf when it is empty.
Channel OpenChannel(const std::string& server)
{
    ares_addr_port_node address{};
    if (!server.empty() && !ParseServerAddress(server, address)) {
        SetLastErrorMessage("Invalid DNS server address \"%s\": an IP address is expected, "
                            "optionally with a port",
                            server.c_str());
        return Channel(nullptr, &ares_destroy);
    }
    ares_options options{};
    options.timeout = kTimeoutMilliseconds;
    options.tries = kTries;
    ares_channel raw = nullptr;
    // Only the fields named in the mask are taken from options; the servers come from the system's
    // configuration unless the next step replaces them.
    int status = ares_init_options(&raw, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES);
    Channel channel(raw, &ares_destroy);
    if (status == ARES_SUCCESS && !server.empty())
        status = ares_set_servers_ports(channel.get(), &address);
    if (status != ARES_SUCCESS) {
        SetLastErrorMessage("The DNS resolver could not be set up: %s", ares_strerror(status));
        return Channel(nullptr, &ares_destroy);
    }
    return channel;
}

struct Answer {
    bool done = false;
    int status = ARES_SUCCESS;
    std::vector<unsigned char> message;
};

// May run inside ares_query itself when the query ends at once, otherwise inside ares_process_fd.
// The message belongs to c-ares and is gone after the callback, so its bytes are copied.
void OnAnswer(void* context, int status, int /*timeouts*/, unsigned char* message, int length)
{
    auto* answer = static_cast<Answer*>(context);
    answer->done = true;
    answer->status = status;
    if (message && length > 0)
        answer->message.assign(message, message + length);
}

// Drives the channel's sockets until the pending query has called back and set `done`.
void WaitForAnswer(ares_channel channel, const bool& done)
{
    // The callback sets done on this thread, so a query that ended at once skips the loop.
    // Returning earlier would leave c-ares with a pointer to a result struct that is about to go
    // out of scope.
    while (!done) {
        ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
        int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
        pollfd polled[ARES_GETSOCK_MAXNUM];
        nfds_t count = 0;
        for (int index = 0; index < ARES_GETSOCK_MAXNUM; ++index) {
            short events = 0;
            if (ARES_GETSOCK_READABLE(bits, index))
                events |= POLLIN;
            if (ARES_GETSOCK_WRITABLE(bits, index))
                events |= POLLOUT;
            if (events)
                polled[count++] = pollfd{sockets[index], events, 0};
        }
        timeval wait{};
        timeval* next = ares_timeout(channel, nullptr, &wait);
        // Sleeps no longer than the nearest c-ares deadline: 4 s and 500000 microseconds give 4500
        // ms. With no deadline pending, the sockets are asked for again after 1 s.
        int milliseconds = next ? static_cast<int>(wait.tv_sec * 1000 + wait.tv_usec / 1000) : 1000;
        int ready = poll(polled, count, milliseconds);
        if (ready <= 0) {
            ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD); // time-outs
            continue;
        }
        for (nfds_t index = 0; index < count; ++index) {
            short events = polled[index].revents;
            // Errors and hang-ups count as readable, so that c-ares meets them when it reads and
            // can act on them.
            bool readable = events & (POLLIN | POLLERR | POLLHUP);
            bool writable = events & POLLOUT;
            ares_process_fd(channel, readable ? polled[index].fd : ARES_SOCKET_BAD,
                            writable ? polled[index].fd : ARES_SOCKET_BAD);
        }
    }
}

struct AddressAnswer {
    bool done = false;
    int status = ARES_SUCCESS;
    std::vector<std::string> addresses;
};

// A null result gives no addresses. An address that occurs twice is kept once, at its first place.
// The result belongs to the callback, which has to free it after copying the addresses out as
// text.
void OnAddresses(void* context, int status, int /*timeouts*/, ares_addrinfo* result)
{
    auto* answer = static_cast<AddressAnswer*>(context);
    answer->status = status;
    for (ares_addrinfo_node* node = result ? result->nodes : nullptr; node; node = node->ai_next) {
        char text[INET6_ADDRSTRLEN] = "";
        const void* address = node->ai_family == AF_INET6
                                   ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(node->ai_addr)->sin6_addr)
                                   : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(node->ai_addr)->sin_addr);
        if (inet_ntop(node->ai_family, address, text, sizeof text) &&
            std::find(answer->addresses.begin(), answer->addresses.end(), text) == answer->addresses.end())
            answer->addresses.emplace_back(text);
    }
    if (result)
        ares_freeaddrinfo(result);
    answer->done = true;
}

} // namespace

DnsCaresClient::DnsCaresClient(std::string server) : server_(TrimWhiteSpace(server)) {}

bool DnsCaresClient::Query(const std::string& domain, std::vector<std::string>& hosts)
{
    Channel channel = InitialiseLibrary() ? OpenChannel(server_) : Channel(nullptr, &ares_destroy);
    if (!channel)
        return false;
    Answer answer;
    ares_query(channel.get(), domain.c_str(), ns_c_in, ns_t_mx, &OnAnswer, &answer);
    WaitForAnswer(channel.get(), answer.done);
    // ARES_ENODATA is still an answer from the server: when its message is at hand, ReadMxAnswer
    // decides what it holds and sets the error.
    bool answered = answer.status == ARES_SUCCESS || answer.status == ARES_ENODATA;
    if (answered && !answer.message.empty())
        return ReadMxAnswer(answer.message.data(), answer.message.size(), domain, hosts);
    if (answered) {
        SetLastErrorMessage("No MX records found");
        return false;
    }
    if (answer.status == ARES_ENOTFOUND) {
        SetLastErrorMessage("The domain \"%s\" does not exist", domain.c_str());
        return false;
    }
    SetLastErrorMessage("MX lookup for \"%s\" failed: %s", domain.c_str(),
                        ares_strerror(answer.status));
    return false;
}

bool DnsCaresClient::QueryAddresses(const std::string& host, std::vector<std::string>& addresses)
{
    Channel channel = InitialiseLibrary() ? OpenChannel(server_) : Channel(nullptr, &ares_destroy);
    if (!channel)
        return false;
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = ARES_AI_NOSORT; // sorting would probe routes with sockets of its own
    AddressAnswer answer;
    ares_getaddrinfo(channel.get(), host.c_str(), nullptr, &hints, &OnAddresses, &answer);
    WaitForAnswer(channel.get(), answer.done);
    if (answer.status == ARES_SUCCESS && !answer.addresses.empty()) {
        addresses.insert(addresses.end(), answer.addresses.begin(), answer.addresses.end());
        return true;
    }
    // These statuses mean that the lookup worked but found nothing; others, such as a time-out,
    // are reported as a failed lookup.
    if (answer.status == ARES_SUCCESS || answer.status == ARES_ENODATA || answer.status == ARES_ENOTFOUND)
        SetLastErrorMessage("The host \"%s\" has no address", host.c_str());
    else
        SetLastErrorMessage("Address lookup for \"%s\" failed: %s", host.c_str(), ares_strerror(answer.status));
    return false;
}

} // namespace SendDaemon
