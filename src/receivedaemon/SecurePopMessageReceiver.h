// The receiver of "POP3 - SSL" and Gmail accounts: POP3 over TLS, from the first byte on port
// 995 and after STLS on any other port, the server's certificate checked against the system's
// trusted certificates and the host name. A server that refuses STLS fails the connection with
// "TLS not supported by the POP3 server."; a cancelled operation fails with "Aborted by user.".
#pragma once

#include "receivedaemon/PopReceiver.h"

namespace ReceiveDaemon::Implementation {

class SecurePopMessageReceiver final : public PopReceiver {
public:
    SecurePopMessageReceiver()
        : PopReceiver({.secure = true,
                       .repairDoubledCarriageReturns = false,
                       .uidLineInTraceCopy = false,
                       .cancelText = ""})
    {
    }
};

} // namespace ReceiveDaemon::Implementation
