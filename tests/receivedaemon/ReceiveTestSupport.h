// Helpers of the incoming-account tests: stand-ins for the POP3 and Gmail account types (the
// store only needs their settings), a store in a fresh folder, and reads straight from the file
// that bypass the store.
#pragma once

#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/AccountMapper.h"
#include "receivedaemon/Configurators.h"
#include "receivedaemon/Exception.h"
#include "receivedaemon/Message.h"

#include "utility/text/TrimText.h"

#include "support/FixedClock.h"
#include "support/SqliteQuery.h"
#include "support/SqliteScript.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace receivetest {

using ReceiveDaemon::Implementation::AccountImpl;
using ReceiveDaemon::Implementation::AccountMapper;

// The account operations that talk to a server are not part of these tests.
class TestAccountBase : public AccountImpl {
public:
    explicit TestAccountBase(AccountMapper& store) : AccountImpl(store) {}
    void CopyFrom(const Account&) override { throw std::logic_error("not used here"); }
    int GetTimeout() const override { return timeout_; }
    void SetTimeout(int seconds) override { timeout_ = seconds; }
    void SetMaxMessageSize(int) override {}
    void TestConnection() override { throw std::logic_error("not used here"); }
    ReceiveDaemon::ReceiveResult Receive(ReceiveProgressHandler*) override
    {
        throw std::logic_error("not used here");
    }
    int DeleteProcessedMessages() override { throw std::logic_error("not used here"); }
    void SetTrace(bool, const std::filesystem::path&) override {}

private:
    int timeout_ = 0;
};

// The settings of a POP3 account: server, port and address of the user's choice.
class TestPopAccount : public TestAccountBase,
                       public ReceiveDaemon::HostConfigurator,
                       public ReceiveDaemon::EmailAddressConfigurator {
public:
    explicit TestPopAccount(AccountMapper& store) : TestAccountBase(store) {}
    void Validate() override
    {
        if (TrimWhiteSpace(GetDisplayName()).empty())
            throw ReceiveDaemon::Exception("Please enter the display name");
        if (TrimWhiteSpace(GetHostName()).empty())
            throw ReceiveDaemon::Exception("Please enter the server name");
    }
    std::string GetTypeName() const override { return "class ReceiveDaemon::PopAccount"; }
    std::string GetHostName() const override { return host_; }
    void SetHostName(const std::string& host) override { host_ = host; }
    std::string GetEmailAddress() const override { return address_; }
    void SetEmailAddress(const std::string& address) override { address_ = address; }
    int GetPort() const override { return port_; }
    void SetPort(int port) override { port_ = port; }

private:
    std::string host_;
    std::string address_;
    int port_ = 110;
};

// A type whose server, port and address are fixed, as Gmail's are: no configurator.
class TestGmailAccount : public TestAccountBase {
public:
    explicit TestGmailAccount(AccountMapper& store) : TestAccountBase(store) {}
    void Validate() override {}
    std::string GetTypeName() const override { return "class ReceiveDaemon::GmailAccount"; }
    std::string GetHostName() const override { return "pop.fixed.example"; }
    std::string GetEmailAddress() const override { return GetLogin() + "@fixed.example"; }
    int GetPort() const override { return 995; }
};

inline std::unique_ptr<AccountImpl> CreateTestAccount(const std::string& typeName,
                                                      AccountMapper& store)
{
    if (typeName == "class ReceiveDaemon::PopAccount")
        return std::make_unique<TestPopAccount>(store);
    if (typeName == "class ReceiveDaemon::GmailAccount")
        return std::make_unique<TestGmailAccount>(store);
    return nullptr;
}

inline std::unique_ptr<AccountMapper> OpenStore(const std::filesystem::path& folder)
{
    return std::make_unique<AccountMapper>(folder, CreateTestAccount);
}

// A saved POP3 account of the store.
inline std::unique_ptr<TestPopAccount> SavedAccount(AccountMapper& store,
                                                    const std::string& name = "Sales")
{
    auto account = std::make_unique<TestPopAccount>(store);
    account->SetDisplayName(name);
    account->SetHostName("pop.example.com");
    account->SetEmailAddress("sales@example.com");
    account->SetLogin("sales");
    account->SetPassword("s3cret pässword");
    account->Save();
    return account;
}

// A message as a download gives it: text, UID and flags.
inline ReceiveDaemon::Message NewMessage(const std::string& uid, std::int32_t flags = 0,
                                         const std::string& mime = "Subject: s\r\n\r\nbody\r\n")
{
    ReceiveDaemon::Message message;
    message.SetMime(mime);
    message.SetUid(uid);
    message.AssignFlags(flags);
    return message;
}

// A store in a fresh folder with one saved POP3 account.
class StoreTest : public testing::Test {
protected:
    std::unique_ptr<AccountMapper> store_ = OpenStore(testsupport::MakeScratchFolder("store"));
    std::unique_ptr<TestPopAccount> account_ = SavedAccount(*store_);
};

// Column 0 of every row of a query on the store's file, as text.
inline std::vector<std::string> QueryTexts(AccountMapper& store, const std::string& sql)
{
    return testsupport::QueryTexts(store.GetDatabase(), sql);
}

inline void Execute(AccountMapper& store, const std::string& sql)
{
    store.GetDatabase().GetConnection()->executenonquery(sql);
}

// "incoming.db3" in the folder, made by the script.
inline std::filesystem::path CreateStoreFromScript(const std::string& script,
                                                   const std::filesystem::path& folder)
{
    return testsupport::CreateDatabaseFromScript(script, folder / "incoming.db3");
}

// The work must fail with a ReceiveDaemon::Exception of that text.
inline void ExpectFailure(const std::function<void()>& work, const std::string& text)
{
    try {
        work();
        ADD_FAILURE() << "no exception; expected \"" << text << "\"";
    } catch (const ReceiveDaemon::Exception& error) {
        EXPECT_EQ(error.what(), text);
    }
}

// What the store keeps of an account, as its getters give it.
struct AccountSettings {
    std::string typeName, hostName, login, password;
    int port = 0, timeout = 0;
    std::string emailAddress;
    int mode = 0;
    std::string displayName, forwardAddressList;
    bool operator==(const AccountSettings&) const = default;
};

inline AccountSettings SettingsOf(const ReceiveDaemon::Account& account)
{
    return {account.GetTypeName(),          account.GetHostName(), account.GetLogin(),
            account.GetPassword(),          account.GetPort(),     account.GetTimeout(),
            account.GetEmailAddress(),      account.GetMode(),     account.GetDisplayName(),
            account.GetForwardAddressList()};
}

inline std::ostream& operator<<(std::ostream& out, const AccountSettings& settings)
{
    return out << settings.typeName << " | " << settings.hostName << " | " << settings.login
               << " | " << settings.password << " | " << settings.port << " | " << settings.timeout
               << " | " << settings.emailAddress << " | " << settings.mode << " | "
               << settings.displayName << " | " << settings.forwardAddressList;
}

} // namespace receivetest
