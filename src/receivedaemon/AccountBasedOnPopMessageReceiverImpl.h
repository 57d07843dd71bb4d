// ReceiveDaemon::Implementation::AccountBasedOnPopMessageReceiverImpl: the part of every account
// type that talks to the mail server, through the POP3 receiver the type hands over. Each
// Receive or DeleteProcessedMessages is one connection, configured afresh from the account's
// current settings.
//
// Receive stores every new message of the mailbox in the inbox and records its UID in the same
// transaction, so a message is downloaded once. DeleteProcessedMessages marks what leaves the
// server by the rules' flags and the account's mode, deletes it there by UID, and then purges
// processed messages from the inbox. A message leaves the server only once it is stored, its
// store committed and the rules have run over it; a message cut at the size limit never does.
#pragma once

#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/PopAccountTester.h"
#include "receivedaemon/PopMessageReceiver.h"

#include <filesystem>
#include <memory>
#include <string>

namespace ReceiveDaemon::Implementation {

class AccountBasedOnPopMessageReceiverImpl : public AccountImpl, public PopAccountTester {
public:
    void SetMaxMessageSize(int kilobytes) override;
    void SetTrace(bool on, const std::filesystem::path& folder) override;
    // Connects and logs in, then disconnects; throws Exception with the receiver's reason.
    void TestConnection() override;
    // Throws Exception with the receiver's reason ("Unknown error" when it gave none); the
    // messages stored before stay stored and known.
    ReceiveResult Receive(ReceiveProgressHandler* handler) override;
    int DeleteProcessedMessages() override;

    void ClearMessages() override;
    void SetReceiver(std::unique_ptr<PopMessageReceiver> receiver) override;

protected:
    AccountBasedOnPopMessageReceiverImpl(AccountMapper& store,
                                         std::unique_ptr<PopMessageReceiver> receiver);

private:
    void ConfigureForAccount();
    void ReceiveMessage(int number, const std::filesystem::path& file,
                        ReceiveProgressHandler* handler, ReceiveResult& result);
    void ReportMessageHeaders(ReceiveProgressHandler* handler, const std::string& header,
                              const std::string& uid);
    bool MarkMessagesToDelete();
    void DeleteMarkedMessage(const Message& message, int& deleted);
    int FindMessageNumberByUid(const Message& message);

    std::unique_ptr<PopMessageReceiver> receiver_;
    int maxKilobytes_ = 10240;
};

} // namespace ReceiveDaemon::Implementation
