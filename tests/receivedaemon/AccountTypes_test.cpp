// The account types and their table: creation by display name and by stored type name, the
// defaults of each type, validation, changing an account's type, the Gmail account's computed
// settings, and accounts of every type saved to and loaded from the store.
#include "receivedaemon/AccountTypeList.h"
#include "receivedaemon/GmailAccount.h"
#include "receivedaemon/PopAccount.h"
#include "receivedaemon/PopReceiver.h"
#include "receivedaemon/SecurePopAccount.h"

#include "utility/runtime/LastError.h"

#include "ReceiveTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace receivetest;
using ReceiveDaemon::Account;
using ReceiveDaemon::GmailAccount;
using Texts = std::vector<std::string>;

// Tests work through the Account interface that the store's factory returns and cast to a narrower
// type where they need the id, the host or the address. Accounts are built on the store, so it has
// to outlive them. It does, because locals of a test body are destroyed before the fixture's
// member.
class AccountTypes : public testing::Test {
protected:
    std::unique_ptr<AccountMapper> store_ =
        std::make_unique<AccountMapper>(testsupport::MakeScratchFolder("types"));
};

TEST_F(AccountTypes, EachTypeIsCreatedByItsDisplayNameWithItsDefaults)
{
    // The order of the names counts as well as the names: the last test of the fixture takes the
    // third entry to be Gmail.
    EXPECT_EQ(ReceiveDaemon::GetAccountTypeNames(), (Texts{"POP3", "POP3 - SSL", "Gmail"}));
    const struct {
        const char* displayName;
        const char* typeName;
        int port;
        int timeout;
    } cases[] = {
        {"POP3", "class ReceiveDaemon::PopAccount", 110, 0},
        {"POP3 - SSL", "class ReceiveDaemon::SecurePopAccount", 995, 120},
        {"Gmail", "class ReceiveDaemon::GmailAccount", 995, 120},
    };
    for (const auto& test : cases) {
        std::unique_ptr<Account> account = store_->CreateAccount(test.displayName);
        ASSERT_TRUE(account) << test.displayName;
        EXPECT_EQ(account->GetTypeName(), test.typeName);
        EXPECT_EQ(ReceiveDaemon::GetAccountTypeName(*account), test.displayName);
        EXPECT_EQ(account->GetPort(), test.port) << test.displayName;
        EXPECT_EQ(account->GetTimeout(), test.timeout) << test.displayName;
        EXPECT_EQ(account->GetMode(), 3);
        // The id is not part of the Account interface, so it is reached through AccountImpl. The
        // value -1 means that the account has no row yet.
        EXPECT_EQ(dynamic_cast<AccountImpl&>(*account).GetId(), -1);
        // This closes the circle: a display name gives an account, the account reports its type
        // name, and that type name must give the same type again.
        EXPECT_EQ(ReceiveDaemon::CreateAccountByTypeName(test.typeName, *store_)->GetTypeName(),
                  test.typeName);
    }
    // An unknown name gives a null pointer, not an exception, for display names and stored type
    // names alike.
    EXPECT_FALSE(store_->CreateAccount("pop3")) << "names compare exactly";
    EXPECT_FALSE(store_->CreateAccount("IMAP"));
    EXPECT_FALSE(
        ReceiveDaemon::CreateAccountByTypeName("class ReceiveDaemon::ImapAccount", *store_));
    EXPECT_EQ(store_->CreatePopAccount()->GetTypeName(), "class ReceiveDaemon::PopAccount");

    // Reports a type name that belongs to none of the three types. Asking for the display name of
    // such an account throws, while creating by an unknown name returns null.
    struct Other : TestPopAccount {
        using TestPopAccount::TestPopAccount;
        std::string GetTypeName() const override { return "class ReceiveDaemon::Other"; }
    } other(*store_);
    ExpectFailure([&] { ReceiveDaemon::GetAccountTypeName(other); }, "Unknown account type.");
}

TEST_F(AccountTypes, ValidationNamesTheFirstMissingSettingAndSavesNothing)
{
    auto account = store_->CreatePopAccount();
    // The steps build on each other, since they fill the same account. Setting only the address
    // also settles the display name, which falls back to the address, so the next complaint is
    // about the server. The blanks around the server name do not make it count as missing.
    const struct {
        const char* setting;
        std::function<void()> fill;
        const char* missing;
    } steps[] = {
        {"nothing", [] {}, "Please enter the display name"},
        {"address", [&] { account->SetEmailAddress("sales@example.com"); },
         "Please enter the server name"},
        {"server", [&] { account->SetHostName(" pop.example.com "); },
         "Please enter the user name"},
    };
    for (const auto& step : steps) {
        step.fill();
        // Saving validates first, so the id must still be -1 after each refusal.
        ExpectFailure([&] { account->Save(); }, step.missing);
        EXPECT_EQ(account->GetId(), -1) << step.setting;
    }
    // The complaint about the address needs an explicit display name. Without one, a blank address
    // would leave the display name blank too, and that is reported first. The login is still unset
    // here, so the address is also checked before the user name.
    account->SetDisplayName("Sales");
    account->SetEmailAddress(" ");
    ExpectFailure([&] { account->Validate(); }, "Please enter the email address");
    account->SetEmailAddress("sales@example.com");
    account->SetLogin("sales");
    account->Save();
    EXPECT_NE(account->GetId(), -1) << "the password and port are not required";

    // A Gmail account is never asked for a server or an address: once the display name is set, the
    // next thing missing is the user name, from which the address follows.
    GmailAccount gmail(*store_);
    ExpectFailure([&] { gmail.Validate(); }, "Please enter the display name");
    gmail.SetDisplayName("Mail");
    ExpectFailure([&] { gmail.Validate(); }, "Please enter the user name");
}

TEST_F(AccountTypes, ChangingTheTypeKeepsTheSettingsButTakesTheNewPort)
{
    // The port, timeout and mode differ from the defaults of the type (1995 against 995, 60
    // against 120, 0 against 3), so the results below show whether a value was copied or is the
    // target's own.
    std::unique_ptr<Account> secure = store_->CreateAccount("POP3 - SSL");
    auto& from = dynamic_cast<ReceiveDaemon::SecurePopAccount&>(*secure);
    from.SetDisplayName("Sales");
    from.SetEmailAddress("sales@example.com");
    from.SetHostName("pop.example.com");
    from.SetPort(1995);
    from.SetLogin("sales");
    from.SetPassword("secret");
    from.SetTimeout(60);
    from.SetMode(0);

    std::unique_ptr<Account> plain = store_->CreateAccount("POP3");
    plain->CopyFrom(*secure);
    // The port 110 and the mode 3 are the new account's defaults, not the source's 1995 and 0. The
    // timeout 60 is copied over the default of 0.
    EXPECT_EQ(SettingsOf(*plain),
              (AccountSettings{"class ReceiveDaemon::PopAccount", "pop.example.com", "sales",
                               "secret", 110, 60, "sales@example.com", 3, "Sales", ""}));

    std::unique_ptr<Account> gmail = store_->CreateAccount("Gmail");
    gmail->CopyFrom(*secure);
    EXPECT_EQ(SettingsOf(*gmail),
              (AccountSettings{"class ReceiveDaemon::GmailAccount", "pop.gmail.com", "sales",
                               "secret", 995, 60, "sales@gmail.com", 3, "Sales", ""}));
}

TEST_F(AccountTypes, GmailAddressFollowsFromTheLogin)
{
    GmailAccount account(*store_);
    // A login that already holds an address is used unchanged, whatever its domain. A blank login
    // gives an empty address, not a bare "@gmail.com".
    const std::pair<const char*, const char*> cases[] = {
        {"ann", "ann@gmail.com"},
        {"ann@example.com", "ann@example.com"},
        {"  ", ""},
        {"", ""},
    };
    for (const auto& [login, address] : cases) {
        account.SetLogin(login);
        EXPECT_EQ(account.GetEmailAddress(), address) << "[" << login << "]";
    }
    account.SetLogin("ann");
    account.SetDisplayName(" ");
    EXPECT_EQ(account.GetDisplayName(), "ann@gmail.com");
}

// A receiver that refuses every connection with a fixed reason.
class RefusingReceiver : public ReceiveDaemon::Implementation::PopReceiver {
public:
    RefusingReceiver() : PopReceiver({}) {}
    // Failure is reported in two parts, the return value false and the last error text, and the
    // caller builds its message from that text. No network is used.
    bool Connect() override
    {
        SetLastErrorText("The password was invalid. Server response: -ERR [AUTH] no");
        return false;
    }
};

TEST_F(AccountTypes, FailedGmailTestSuggestsEnablingPop)
{
    GmailAccount account(*store_);
    account.SetReceiver(std::make_unique<RefusingReceiver>());
    // The expected text is the receiver's reason, unchanged, followed by a space and the
    // suggestion.
    ExpectFailure([&] { account.TestConnection(); },
                  "The password was invalid. Server response: -ERR [AUTH] no Suggestion: You may "
                  "need to enable POP access for your Gmail account (login to your Gmail account, "
                  "click \"Settings\", click \"Forwarding and POP/IMAP\", click \"Enable POP for "
                  "mail that arrives from now on\", click \"Save changes\").");
}

TEST_F(AccountTypes, EveryTypeComesBackFromTheStoreAsSaved)
{
    std::vector<std::pair<std::int64_t, AccountSettings>> saved;
    for (const std::string& displayName : ReceiveDaemon::GetAccountTypeNames()) {
        std::unique_ptr<Account> account = store_->CreateAccount(displayName);
        // The pointer form of the cast gives null for a type without a configurable host, and the
        // block is then skipped.
        if (auto* host = dynamic_cast<ReceiveDaemon::HostConfigurator*>(account.get())) {
            host->SetHostName("pop.example.com");
            host->SetPort(2110);
            dynamic_cast<ReceiveDaemon::EmailAddressConfigurator&>(*account).SetEmailAddress(
                "list@example.com");
        }
        account->SetDisplayName(displayName + " account");
        account->SetLogin("list");
        account->SetPassword("pässword");
        account->SetTimeout(45);
        account->SetMode(5);
        account->SetForwardAddressList("boss@example.com");
        account->Save();
        // The settings are read back after saving, so they include the values that the type
        // computes itself.
        saved.emplace_back(dynamic_cast<AccountImpl&>(*account).GetId(), SettingsOf(*account));
    }
    // A second mapper on the same folder has to read the accounts from disk and cannot answer from
    // objects the first one holds.
    AccountMapper reopened(store_->GetPath().parent_path());
    for (const auto& [id, settings] : saved) {
        std::unique_ptr<Account> loaded = reopened.LoadAccount(id);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(SettingsOf(*loaded), settings);
    }
    EXPECT_EQ(saved[2].second.hostName, "pop.gmail.com");
    EXPECT_EQ(saved[2].second.emailAddress, "list@gmail.com");
}

} // namespace
