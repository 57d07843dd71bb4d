// Ports of 127.0.0.1 for the servers the test fixtures start.
#pragma once

#include <string>

namespace testsupport {

// A port that is free for both UDP and TCP on loopback right now. Another process may take it
// before the server binds it: fixtures try again with a new one when their server gives up.
// Throws std::runtime_error when none is found.
unsigned short FindFreeLoopbackPort();

// True when a TCP socket can be bound to the port of the address (an IPv4 loopback address).
bool CanListenOn(const std::string& address, unsigned short port);

// True when something accepts TCP connections on the port of the address.
bool AcceptsConnections(unsigned short port, const std::string& address = "127.0.0.1");

} // namespace testsupport
