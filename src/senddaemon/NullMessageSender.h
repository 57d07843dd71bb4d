// SendDaemon::CNullMessageSender, registered as "NullMessageSender" (also the sender of an account
// whose "SendMethod" is empty): sends nothing over the network. Each message is logged and, when
// the account names a "TargetFolder", copied there under a new name; the folder must exist.
#pragma once

#include "senddaemon/MessageSender.h"

namespace SendDaemon {

class CNullMessageSender : public CMessageSender {
public:
    static constexpr const char* kName = "NullMessageSender";

    CNullMessageSender() : CMessageSender(true) {}
    ~CNullMessageSender() override;

    bool SendMessage(CConfiguration& configuration, const std::string& from,
                     const std::string& recipients, const std::string& file) override;
    bool RequestDisconnect() override { return true; }
    std::string GetName() const override { return kName; }
};

} // namespace SendDaemon
