// How the rules engine, the follow-ups and the list pages ask for the e-mail address of an
// incoming mail account without knowing the incoming accounts themselves. Declared here, below
// them all, because the incoming mail manager that implements it is reached through the engine's
// context (EngineStoreSlot::IncomingMailManager) and the mail cycle hands it on.
#pragma once

#include <cstdint>
#include <string>

namespace ApplyDaemon {

class IIncomingMailAccountInfo {
public:
    virtual ~IIncomingMailAccountInfo() = default;

    // The account's e-mail address; "" when no account has that id. Ids are the 64-bit row ids
    // of incoming.db3, as lists store them.
    virtual std::string GetAccountAddress(std::int64_t accountId) = 0;
};

} // namespace ApplyDaemon
