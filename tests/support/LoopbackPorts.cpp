/*
 * Answers questions about IPv4 ports by trying them on real sockets: a bind shows whether a port
 * can be taken, a connect whether something listens there. The answer describes the moment of the
 * probe, and no port stays reserved for the caller.
 */
#include "support/LoopbackPorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

namespace {

// Port 0 leaves the choice to the kernel at bind. A host name such as "localhost" throws, since
// only a numeric address is parsed.
sockaddr_in Loopback(unsigned short port, const std::string& text = "127.0.0.1")
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1)
        throw std::invalid_argument("not an IPv4 address: " + text);
    return address;
}

// Also false when the process lacks the privilege for a low port or the address is not local.
bool CanBind(int type, unsigned short port, const std::string& text = "127.0.0.1")
{
    int socketHandle = socket(AF_INET, type, 0);
    if (socketHandle < 0)
        return false;
    sockaddr_in address = Loopback(port, text);
    bool bound = bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(socketHandle);
    return bound;
}

} // namespace

unsigned short FindFreeLoopbackPort()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        // The kernel picks a port free for UDP, which says nothing about TCP, so both are tried
        // below.
        int socketHandle = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        if (socketHandle < 0 ||
            bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(socketHandle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (socketHandle >= 0)
                close(socketHandle);
            continue;
        }
        unsigned short port = ntohs(address.sin_port);
        // Closed first, or the UDP check would collide with this very socket.
        close(socketHandle);
        if (CanBind(SOCK_DGRAM, port) && CanBind(SOCK_STREAM, port))
            return port;
    }
    throw std::runtime_error("no free loopback port");
}

bool CanListenOn(const std::string& address, unsigned short port)
{
    return CanBind(SOCK_STREAM, port, address);
}

bool AcceptsConnections(unsigned short port, const std::string& text)
{
    int socketHandle = socket(AF_INET, SOCK_STREAM, 0);
    if (socketHandle < 0)
        return false;
    sockaddr_in address = Loopback(port, text);
    bool connected =
        connect(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(socketHandle);
    return connected;
}

} // namespace testsupport
