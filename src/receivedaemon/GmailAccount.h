// ReceiveDaemon::GmailAccount: a mailbox of the Gmail service, type "Gmail". Its server, port and
// e-mail address follow from the login; only the time-out (120 seconds) can be set beside the
// settings every account has. A failed connection test suggests enabling POP access.
#pragma once

#include "receivedaemon/AccountBasedOnPopMessageReceiverImpl.h"

#include <string>

namespace ReceiveDaemon {

class GmailAccount final : public Implementation::AccountBasedOnPopMessageReceiverImpl {
public:
    static constexpr const char* kHostName = "pop.gmail.com";
    static constexpr const char* kMailDomain = "gmail.com";
    static constexpr int kPort = 995;
    static constexpr int kDefaultTimeout = 120;

    explicit GmailAccount(Implementation::AccountMapper& store);

    std::string GetTypeName() const override { return "class ReceiveDaemon::GmailAccount"; }
    std::string GetHostName() const override { return kHostName; }
    int GetPort() const override { return kPort; }
    // "" for a blank login; the login itself when it holds an "@"; else login@gmail.com.
    std::string GetEmailAddress() const override;
    int GetTimeout() const override { return timeout_; }
    void SetTimeout(int seconds) override { timeout_ = seconds; }

    // Takes the other account's display name, login, password and time-out.
    void CopyFrom(const Account& other) override;
    // "Please enter the display name", then "Please enter the user name".
    void Validate() override;
    // A failure's text is followed by the suggestion to enable POP access for the mailbox.
    void TestConnection() override;

private:
    int timeout_ = kDefaultTimeout;
};

} // namespace ReceiveDaemon
