// ReceiveDaemon::Implementation::PopAccountTester: what tests and tools may do to an account that
// receives through a POP3 receiver beyond the account interface.
#pragma once

#include <memory>

namespace ReceiveDaemon::Implementation {

class PopMessageReceiver;

class PopAccountTester {
public:
    virtual ~PopAccountTester() = default;
    // Removes every stored message of the account from the inbox.
    virtual void ClearMessages() = 0;
    // Puts the receiver in place of the account's own, which is destroyed.
    virtual void SetReceiver(std::unique_ptr<PopMessageReceiver> receiver) = 0;
};

} // namespace ReceiveDaemon::Implementation
