// ReceiveDaemon::PopAccountBase: the account types whose server, port and e-mail address the
// user chooses ("POP3" and "POP3 - SSL"); ReceiveDaemon::PopAccount and SecurePopAccount differ
// only in their receiver, their port and their time-out (AccountTypeList.h).
#pragma once

#include "receivedaemon/AccountBasedOnPopMessageReceiverImpl.h"
#include "receivedaemon/Configurators.h"

#include <memory>
#include <string>

namespace ReceiveDaemon {

class PopAccountBase : public Implementation::AccountBasedOnPopMessageReceiverImpl,
                       public HostConfigurator,
                       public EmailAddressConfigurator {
public:
    std::string GetHostName() const override { return hostName_; }
    void SetHostName(const std::string& hostName) override { hostName_ = hostName; }
    int GetPort() const override { return port_; }
    void SetPort(int port) override { port_ = port; }
    std::string GetEmailAddress() const override { return emailAddress_; }
    void SetEmailAddress(const std::string& address) override { emailAddress_ = address; }
    int GetTimeout() const override { return timeout_; }
    void SetTimeout(int seconds) override { timeout_ = seconds; }

    // Takes the other account's address, display name, server, login, password and time-out;
    // the port stays this type's, the mode and forward list stay as they are.
    void CopyFrom(const Account& other) override;
    // Throws Exception for the first of display name, e-mail address, server and user name that
    // is blank: "Please enter the display name", "... the email address", "... the server
    // name", "... the user name".
    void Validate() override;

protected:
    PopAccountBase(Implementation::AccountMapper& store,
                   std::unique_ptr<Implementation::PopMessageReceiver> receiver, int port,
                   int timeout);

private:
    std::string emailAddress_;
    std::string hostName_;
    int port_;
    int timeout_;
};

} // namespace ReceiveDaemon
