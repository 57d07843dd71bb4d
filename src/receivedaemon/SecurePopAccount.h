// ReceiveDaemon::SecurePopAccount: a POP3 mailbox over TLS, type "POP3 - SSL", port 995 (TLS
// from the first byte) unless the user chooses another (TLS after STLS), time-out 120 seconds.
#pragma once

#include "receivedaemon/PopAccountBase.h"
#include "receivedaemon/SecurePopMessageReceiver.h"

#include <memory>
#include <string>

namespace ReceiveDaemon {

class SecurePopAccount final : public PopAccountBase {
public:
    static constexpr int kDefaultPort = 995;
    static constexpr int kDefaultTimeout = 120;

    explicit SecurePopAccount(Implementation::AccountMapper& store)
        : PopAccountBase(store, std::make_unique<Implementation::SecurePopMessageReceiver>(),
                         kDefaultPort, kDefaultTimeout)
    {
    }

    std::string GetTypeName() const override { return "class ReceiveDaemon::SecurePopAccount"; }
};

} // namespace ReceiveDaemon
