// The settings that only some account types let the user choose. An account editor enables the
// server, port and address boxes for accounts that implement these, and the account store sets
// those columns of a loaded row only through them (a Gmail account has fixed values instead).
#pragma once

#include <string>

namespace ReceiveDaemon {

class HostConfigurator {
public:
    virtual ~HostConfigurator() = default;
    virtual void SetHostName(const std::string& hostName) = 0;
    virtual void SetPort(int port) = 0;
};

class EmailAddressConfigurator {
public:
    virtual ~EmailAddressConfigurator() = default;
    virtual void SetEmailAddress(const std::string& address) = 0;
};

} // namespace ReceiveDaemon
