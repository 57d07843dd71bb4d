// The POP3 login that opens the SMTP server to a POP-before-SMTP account.
#pragma once

#include <string>

namespace SendDaemon {

// How the login reaches the POP3 server: the account's own choice of a secure connection holds
// for its POP3 login as for its SMTP session, so the password never crosses the network in the
// clear when the account asks for TLS.
struct PopLoginSecurity {
    bool tls = false;               // STLS (RFC 2595) before USER and PASS
    bool verifyCertificates = true; // off only by the account's explicit choice
};

class IPopClient {
public:
    virtual ~IPopClient() = default;
    // Logs in to the POP3 server (port 110) with USER and PASS, then ends the session. With TLS
    // the password is sent only once STLS has secured the connection; a server that refuses STLS
    // fails the login unsent. False with the calling thread's last-error text when it fails.
    virtual bool Authenticate(const std::string& host, const std::string& login, const std::string& password,
                              const PopLoginSecurity& security) = 0;
};

} // namespace SendDaemon
