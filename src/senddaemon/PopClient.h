// The POP3 login that opens the SMTP server to a POP-before-SMTP account.
#pragma once

#include <string>

namespace SendDaemon {

class IPopClient {
public:
    virtual ~IPopClient() = default;
    // Logs in to the POP3 server (port 110) with USER and PASS, then ends the session. False with
    // the calling thread's last-error text when it fails.
    virtual bool Authenticate(const std::string& host, const std::string& login, const std::string& password) = 0;
};

} // namespace SendDaemon
