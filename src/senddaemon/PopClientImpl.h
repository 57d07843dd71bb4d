// IPopClient over our own POP3 client (RFC 1939): one short session per login.
#pragma once

#include "senddaemon/PopClient.h"

namespace SendDaemon {

class PopClientImpl final : public IPopClient {
public:
    static constexpr int popPort = 110;

    // The port is POP3's own; tests give a loopback server's.
    explicit PopClientImpl(int port = popPort);

    // 5 seconds to connect, 10 for each reply, and one bound for the whole session. The
    // last-error text is the client code's text alone, without the server's reply.
    bool Authenticate(const std::string& host, const std::string& login, const std::string& password,
                      const PopLoginSecurity& security) override;

private:
    int port_;
};

} // namespace SendDaemon
