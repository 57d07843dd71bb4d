// SendDaemon::CMockSmtpMessageSender, registered as "MockSmtpMessageSender": the complete older
// SMTP sender (connection reuse, cleaned copies, traces, the worker protocol) over a client that
// talks to nobody and notes every call (MockSmtpClient.h).
#pragma once

#include "senddaemon/MockSmtpClient.h"
#include "senddaemon/SmtpMessageSender2.h"

namespace SendDaemon {

class CMockSmtpMessageSender : public SmtpMessageSender2<CMockSmtpClient> {
public:
    static constexpr const char* kName = "MockSmtpMessageSender";

    CMockSmtpMessageSender() : SmtpMessageSender2(true) {}
    ~CMockSmtpMessageSender() override { StopThread(); }

    std::string GetName() const override { return kName; }
};

} // namespace SendDaemon
