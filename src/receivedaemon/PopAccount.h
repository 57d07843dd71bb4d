// ReceiveDaemon::PopAccount: a plain POP3 mailbox, type "POP3", port 110 unless the user
// chooses another, time-out 0 (the receiver's 30 seconds) unless set.
#pragma once

#include "receivedaemon/PopAccountBase.h"
#include "receivedaemon/PopMessageReceiverImpl.h"

#include <memory>
#include <string>

namespace ReceiveDaemon {

class PopAccount final : public PopAccountBase {
public:
    static constexpr int kDefaultPort = 110;
    static constexpr int kDefaultTimeout = 0;

    explicit PopAccount(Implementation::AccountMapper& store)
        : PopAccountBase(store, std::make_unique<Implementation::PopMessageReceiverImpl>(),
                         kDefaultPort, kDefaultTimeout)
    {
    }

    std::string GetTypeName() const override { return "class ReceiveDaemon::PopAccount"; }
};

} // namespace ReceiveDaemon
