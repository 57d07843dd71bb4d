// How the rules engine and the follow-up views ask for the e-mail address of an incoming mail
// account. Declared here, below the rules engine, because the engine's incoming mail manager
// implements it and the mail cycle hands it on.
#pragma once

#include <string>

namespace ApplyDaemon {

class IIncomingMailAccountInfo {
public:
    virtual ~IIncomingMailAccountInfo() = default;
    // The account's e-mail address; "" when the account is unknown.
    virtual std::string GetAccountAddress(int accountId) = 0;
};

} // namespace ApplyDaemon
