// ReceiveDaemon::Account: one incoming mailbox (POP3, POP3 over SSL, Gmail) as the engine, the
// account editors and the upgrade see it. Accounts are created by the factory of their type or
// loaded by the account store (AccountMapper), owned by the caller and destroyed through this
// interface; an account is used by one thread at a time.
//
// Failures are thrown as ReceiveDaemon::Exception (or the SQLite layer's database_error).
#pragma once

#include "receivedaemon/Message.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace ReceiveDaemon {

// What one Receive call found and did.
struct ReceiveResult {
    int serverCount = 0; // messages in the mailbox
    int newCount = 0;    // messages whose UID was not yet known
    int storedCount = 0; // messages downloaded, stored and marked read
};

class Account {
public:
    // Bits of the account's mode.
    enum Mode : int {
        KeepUnrecognised = 1,    // a message no rule recognised stays on the server
        KeepRecognised = 2,      // so does one a rule recognised
        ForwardUnrecognised = 4, // messages no rule recognised go to the forward addresses
    };
    static constexpr int kDefaultMode = KeepUnrecognised | KeepRecognised;

    // Progress and cancel sink of Receive, implemented by the engine.
    class ReceiveProgressHandler {
    public:
        virtual ~ReceiveProgressHandler() = default;
        virtual void OnMessageHeaders(std::int64_t accountId, const std::string& subject,
                                      const std::string& from, const std::string& to,
                                      const std::string& uid) = 0;
        virtual void OnMessageDownloaded(const std::filesystem::path& file,
                                         const std::string& uid) = 0;
        virtual bool IsCancelled() = 0;
    };

    using MessageFunction = std::function<void(Message& message)>;
    // Called with a message and the trimmed forward address list; the result is not used.
    using ForwardFunction = std::function<bool(Message& message, const std::string& addresses)>;

    virtual ~Account() = default;

    // Takes over the other account's settings that this type has.
    virtual void CopyFrom(const Account& other) = 0;
    // Throws the first missing setting's message.
    virtual void Validate() = 0;
    // Validate, then write the account to the store (a new account gets its id).
    virtual void Save() = 0;
    // Removes the account with its stored messages and known UIDs.
    virtual void Delete() = 0;
    // The stored type text, such as "class ReceiveDaemon::PopAccount".
    virtual std::string GetTypeName() const = 0;
    virtual std::string GetLogin() const = 0;
    virtual void SetLogin(const std::string& login) = 0;
    virtual void SetPassword(const std::string& password) = 0;
    virtual std::string GetPassword() const = 0;
    // The display name, or the e-mail address when the display name is blank.
    virtual std::string GetDisplayName() const = 0;
    virtual void SetDisplayName(const std::string& name) = 0;
    virtual std::string GetHostName() const = 0;
    virtual std::string GetEmailAddress() const = 0;
    virtual int GetPort() const = 0;
    virtual void SetTimeout(int seconds) = 0;
    virtual int GetTimeout() const = 0;
    virtual void SetMaxMessageSize(int kilobytes) = 0;
    // Connects and logs in, then disconnects; throws on failure.
    virtual void TestConnection() = 0;
    virtual void SetMode(int mode) = 0;
    virtual int GetMode() const = 0;
    // Downloads the new messages into the inbox store. The handler may be null.
    virtual ReceiveResult Receive(ReceiveProgressHandler* handler) = 0;
    // Deletes processed messages from the server; the number deleted.
    virtual int DeleteProcessedMessages() = 0;
    // Under mode bit 4, visits the stored messages that no rule recognised, with the forward list.
    virtual void ForEachMessageToForward(const ForwardFunction& function) = 0;
    virtual std::string GetForwardAddressList() const = 0;
    virtual void SetForwardAddressList(const std::string& addresses) = 0;
    // Visits every stored message of the account and saves those the function changed.
    virtual void ForEachMessage(const MessageFunction& function) = 0;
    // Adds a received message to the inbox store under this account; it receives its id.
    virtual void StoreMessage(Message& message) = 0;
    // The stored message with that UID, owned by the caller; null when there is none.
    virtual std::unique_ptr<Message> FindMessageByUid(const std::string& uid) = 0;
    // Protocol trace of the receiver into the folder.
    virtual void SetTrace(bool on, const std::filesystem::path& folder) = 0;
};

} // namespace ReceiveDaemon
