// ReceiveDaemon::Implementation::AccountImpl: what every account type shares. It keeps the
// settings common to all types (id, display name, login, password, mode, forward address list),
// saves and deletes through the account store it was made for, and is the account's view of its
// messages in the store's inbox. Talking to the server and the type-specific settings are left
// to the account types.
#pragma once

#include "receivedaemon/Account.h"
#include "receivedaemon/AccountUids.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ReceiveDaemon::Implementation {

class AccountMapper;

class AccountImpl : public Account {
public:
    std::int64_t GetId() const { return id_; }
    // -1 for an account never saved.
    void SetId(std::int64_t id) { id_ = id; }

    std::string GetLogin() const override { return login_; }
    void SetLogin(const std::string& login) override { login_ = login; }
    std::string GetPassword() const override { return password_; }
    void SetPassword(const std::string& password) override { password_ = password; }
    std::string GetDisplayName() const override;
    void SetDisplayName(const std::string& name) override { displayName_ = name; }
    int GetMode() const override { return mode_; }
    void SetMode(int mode) override { mode_ = mode; }
    std::string GetForwardAddressList() const override { return forwardAddressList_; }
    void SetForwardAddressList(const std::string& addresses) override
    {
        forwardAddressList_ = addresses;
    }

    void Save() override;
    void Delete() override;

    void ForEachMessage(const MessageFunction& function) override;
    void ForEachMessageToForward(const ForwardFunction& function) override;
    // Gives a message without UID the arrival time as UID ("2012-Sep-19 14:03:07") and one
    // without received time the current time, removes the private header fields a sender must
    // not set (PrivateHeaderFilter.h), and inserts it as a new row.
    void StoreMessage(Message& message) override;
    std::unique_ptr<Message> FindMessageByUid(const std::string& uid) override;

    // StoreMessage and `markRead` (the receiver recording the message's UID) in one transaction:
    // either the message is stored and its UID known, or neither, so a failure or a crash in
    // between can neither lose the message nor store it twice. When `markRead` throws, nothing is
    // stored and the exception passes on. `markRead` must do its database work on this thread.
    void StoreReceivedMessage(Message& message, const std::function<void()>& markRead);

    AccountMapper& GetStore() const { return store_; }
    // The store's UID list, through which the upgrade imports the UIDs of older data.
    UidMapper& GetUidMapper() const;
    // This account's id with the store's UID list, for the receiver.
    AccountUids GetAccountUids() const;

protected:
    // A new account (id -1, mode 3, empty texts) bound to the store, which must outlive it.
    explicit AccountImpl(AccountMapper& store);

private:
    AccountMapper& store_;
    std::int64_t id_ = -1;
    std::string displayName_;
    std::string login_;
    std::string password_;
    int mode_ = kDefaultMode;
    std::string forwardAddressList_;
};

} // namespace ReceiveDaemon::Implementation
