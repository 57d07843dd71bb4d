/*
 * Exercises the outgoing account kinds end to end against a real send daemon in a scratch folder.
 * Key/value pairs stored in the daemon are loaded into a config object, whose kind is then looked
 * up by name in the list of account types; the save test runs the other way, from config to daemon
 * and back. Kind, display name and values must survive that trip. The validation tests need no
 * daemon: a config reports each failed check to a view, and the view's answer decides whether
 * checking goes on.
 */
#include "editors/EditorException.h"
#include "editors/OutgoingAccountPresets.h"
#include "editors/OutgoingAccountSettings.h"
#include "senddaemon/SendDaemon.h"
#include "support/TestSupport.h"
#include "utility/settings/Settings.h"

#include <gtest/gtest.h>

#include <map>

using Editor = SendDaemonAccountEditor;

namespace {

class OutgoingAccountPresetsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, so no test runs on a daemon
        // that did not start.
        ASSERT_TRUE(daemon.Initialize(testsupport::MakeScratchFolder("outbox")));
        // Gmail and ElasticEmail accounts are recognised by comparing the stored host with these
        // settings, so the hosts used in the tests must match them.
        SetSettingString("gmail.test", OutgoingAccountSettings::GmailSmtpHost);
        SetSettingString("elastic.test", OutgoingAccountSettings::ElasticEmailSmtpHost);
    }

    // Only the given keys are written; the rest stay as the daemon created them. A failed write is
    // recorded but does not stop the test.
    std::string NewAccount(const std::map<std::string, std::string>& values)
    {
        std::string id;
        EXPECT_TRUE(daemon.AddAccount(id));
        for (const auto& [key, value] : values)
            EXPECT_TRUE(daemon.SetAccountValue(id, key, value));
        return id;
    }

    // Reads the daemon's stored text directly, so a check does not depend on the loading code it
    // is meant to verify.
    std::string Value(const std::string& id, const std::string& key)
    {
        std::string value;
        EXPECT_TRUE(daemon.GetAccountValue(id, key, value));
        return value;
    }

    std::string KindOf(const std::string& id)
    {
        return GetOutgoingAccountTypeName(GetOutgoingAccountTypes(),
                                          *LoadOutgoingAccountConfig(id, daemon));
    }

    SendDaemon::CSendDaemon daemon;
};

TEST_F(OutgoingAccountPresetsTest, RecognisesTheKindOfAStoredAccount)
{
    struct Case {
        std::string method, host, secure, kind;
    };
    // The sender method is decisive first: DirectMessageSender wins even with the Gmail host. For
    // SmtpMessageSender3 a preset host comes next, whatever the secure flag, and then "True"
    // selects the SSL kind. Matching is case-sensitive, so "true" and "Gmail.test" both end as
    // plain "SMTP Server", as do SmtpMessageSender2 and an account with empty values.
    const Case cases[] = {
        {"DirectMessageSender", "gmail.test", "True", "Direct delivery"},
        {"SmtpMessageSender3", "gmail.test", "False", "Gmail"},
        {"SmtpMessageSender3", "elastic.test", "True", "ElasticEmail"},
        {"SmtpMessageSender3", "mail.example.com", "True", "SMTP Server - SSL"},
        {"SmtpMessageSender3", "mail.example.com", "true", "SMTP Server"},
        {"SmtpMessageSender3", "Gmail.test", "False", "SMTP Server"},
        {"SmtpMessageSender2", "mail.example.com", "True", "SMTP Server"},
        {"", "", "", "SMTP Server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.host + " " + c.secure);
        const std::string id = NewAccount(
            {{"SendMethod", c.method}, {"HostName", c.host}, {"SecureConnection", c.secure}});
        EXPECT_EQ(KindOf(id), c.kind);
    }
    // An empty id is not an error: it yields a config of the plain SMTP type.
    EXPECT_EQ(LoadOutgoingAccountConfig("", daemon)->GetTypeId(), Editor::SmtpConfig().GetTypeId());
    try {
        // An id the daemon does not know must throw instead of yielding defaults, and the message
        // must say something specific.
        LoadOutgoingAccountConfig("12345", daemon);
        FAIL() << "an unknown account loaded";
    } catch (const EditorException& error) {
        EXPECT_NE(std::string(error.what()), "Unknown error");
        EXPECT_NE(std::string(error.what()), "");
    }
}

TEST_F(OutgoingAccountPresetsTest, SavedKindsLoadBackWithTheirValues)
{
    const auto types = GetOutgoingAccountTypes();
    for (const auto& type : types) {
        SCOPED_TRACE(type.displayName);
        // These values are there before the save, to show which keys it overwrites and which it
        // leaves alone.
        const std::string id = NewAccount({{"PopHostName", "pop.kept"}, {"Port", "2626"}});
        auto config = type.create();
        config->SetMaxConnections(7);
        config->SetTimeout(33);
        // The casts pick the setters each kind offers; the limits set above are common to all
        // kinds.
        if (auto* smtp = dynamic_cast<Editor::SmtpConfig*>(config.get())) {
            smtp->SetHostName("mail.example.com");
            smtp->SetAuthorization(true);
            smtp->SetLogin("ann");
            smtp->SetPassword("secret");
            smtp->SetPopHostName("pop.example.com");
        }
        if (auto* simple = dynamic_cast<Editor::SimpleConfig*>(config.get())) {
            simple->SetLogin("ann");
            simple->SetPassword("secret");
        }
        if (auto* direct = dynamic_cast<Editor::DirectConfig*>(config.get()))
            direct->SetDnsHostAddress("127.0.0.53");
        config->Save(id, daemon);

        const auto loaded = LoadOutgoingAccountConfig(id, daemon);
        EXPECT_EQ(GetOutgoingAccountTypeName(types, *loaded), type.displayName);
        EXPECT_EQ(loaded->GetMaxConnections(), 7);
        EXPECT_EQ(loaded->GetTimeout(), 33);
        // No display name was set, so this compares the fallback built from the saved values.
        EXPECT_EQ(loaded->GetDisplayName(), config->GetDisplayName());
        EXPECT_EQ(loaded->GetPort(), config->GetPort());
        // A simple kind leaves the stored POP host untouched but replaces port 2626 with its own
        // fixed port.
        if (dynamic_cast<Editor::SimpleConfig*>(config.get())) {
            EXPECT_EQ(Value(id, "PopHostName"), "pop.kept");
            EXPECT_EQ(Value(id, "Password"), "secret");
            EXPECT_EQ(Value(id, "Port"), std::to_string(config->GetPort()));
        }
        if (auto* smtp = dynamic_cast<const Editor::SmtpConfig*>(loaded.get())) {
            EXPECT_EQ(smtp->GetPopHostName(), "pop.example.com");
        }
    }
    // Type names are matched exactly, including case.
    EXPECT_THROW(CreateOutgoingAccountConfig(types, "smtp server"), EditorException);
}

TEST_F(OutgoingAccountPresetsTest, DisplayNameFallsBackPerKind)
{
    const auto types = GetOutgoingAccountTypes();
    // Without an explicit name, SMTP kinds show the host, direct delivery shows the DNS address,
    // and the presets show the login followed by the service name.
    const std::map<std::string, std::string> fallbacks{
        {"SMTP Server", "mail.example.com"},  {"SMTP Server - SSL", "mail.example.com"},
        {"Direct delivery", "10.0.0.1"},      {"Gmail", "ann (Gmail)"},
        {"ElasticEmail", "ann (ElasticEmail)"}};
    for (const auto& [kind, expected] : fallbacks) {
        auto config = CreateOutgoingAccountConfig(types, kind);
        if (auto* smtp = dynamic_cast<Editor::SmtpConfig*>(config.get()))
            smtp->SetHostName("mail.example.com");
        if (auto* simple = dynamic_cast<Editor::SimpleConfig*>(config.get()))
            simple->SetLogin("ann");
        if (auto* direct = dynamic_cast<Editor::DirectConfig*>(config.get()))
            direct->SetDnsHostAddress("10.0.0.1");
        EXPECT_EQ(config->GetDisplayName(), expected) << kind;
        config->SetDisplayName("Mine");
        EXPECT_EQ(config->GetDisplayName(), "Mine") << kind;
    }
    const auto gmail = CreateOutgoingAccountConfig(types, "Gmail");
    EXPECT_NE(gmail->GetTestHint().find("blocking port 587."), std::string::npos);
    // The hint carries its own leading space, so it can be appended directly to another sentence.
    EXPECT_EQ(gmail->GetTestHint().front(), ' ');
    EXPECT_EQ(gmail->GetTimeout(), 180);
}

TEST_F(OutgoingAccountPresetsTest, DirectAccountKeepsItsStoredDnsServer)
{
    const std::string id = NewAccount(
        {{"SendMethod", "DirectMessageSender"}, {"DnsHostAddress", "192.0.2.7"}});
    const auto loaded = LoadOutgoingAccountConfig(id, daemon);
    // The reference cast throws if the account loaded as another kind, which fails the test.
    EXPECT_EQ(dynamic_cast<const Editor::DirectConfig&>(*loaded).GetDnsHostAddress(), "192.0.2.7");
    // The default is empty, so the address above can only have come from the stored account.
    EXPECT_EQ(Editor::DirectConfig().GetDnsHostAddress(), "");
}

// Records which checks failed; answers "go on" except for the one named.
struct RecordingView : Editor::View {
    std::vector<std::string> calls;
    // Must equal the recorded text, such as "MaxMessages", not the method name. Left empty it
    // matches nothing, so every check is answered with "go on".
    std::string stopAt;
    bool Note(const std::string& name)
    {
        // Recorded before answering, so the check that stops validation is also in the list.
        calls.push_back(name);
        return name != stopAt;
    }
    bool SmtpHostMissing() override { return Note("SmtpHostMissing"); }
    bool LoginMissing() override { return Note("LoginMissing"); }
    bool DnsHostMissing() override { return Note("DnsHostMissing"); }
    bool MaxMessagesPerConnectionInvalid() override { return Note("MaxMessages"); }
    bool MaxConnectionsInvalid() override { return Note("MaxConnectionsInvalid"); }
    bool MaxConnectionsTooLarge(int limit) override
    {
        // The limit becomes part of the entry, so the expected lists pin its value as well.
        return Note("MaxConnectionsTooLarge " + std::to_string(limit));
    }
    bool PopHostNameMissing() override { return Note("PopHostNameMissing"); }
    bool PopLoginMissing() override { return Note("PopLoginMissing"); }
    bool DisplayNameMissing() override { return Note("DisplayNameMissing"); }
};

TEST(OutgoingAccountValidation, ChecksInOrderAndStopsWhenTheViewSaysSo)
{
    struct Case {
        int maxConnections;
        std::string stopAt;
        std::vector<std::string> calls;
    };
    // The connection limit is inclusive: 50 passes, 51 is too large and 0 is invalid. In the last
    // row the view stops at the second failure, so the host and login checks are never reached.
    const Case cases[] = {
        {50, "", {"MaxMessages", "SmtpHostMissing", "LoginMissing", "PopHostNameMissing",
                  "PopLoginMissing"}},
        {51, "", {"MaxMessages", "MaxConnectionsTooLarge 50", "SmtpHostMissing", "LoginMissing",
                  "PopHostNameMissing", "PopLoginMissing"}},
        {0, "", {"MaxMessages", "MaxConnectionsInvalid", "SmtpHostMissing", "LoginMissing",
                 "PopHostNameMissing", "PopLoginMissing"}},
        {0, "MaxConnectionsInvalid", {"MaxMessages", "MaxConnectionsInvalid"}},
    };
    for (const auto& c : cases) {
        Editor::SmtpConfig config;
        config.SetDisplayName("Name");
        config.SetMaxMessagesPerConnection(0);
        config.SetMaxConnections(c.maxConnections);
        // A host made only of spaces counts as missing.
        config.SetHostName("  ");
        // Login and POP details are demanded because these two switches are on while the matching
        // fields stay empty.
        config.SetAuthorization(true);
        config.SetPopAuth(true);
        RecordingView view;
        view.stopAt = c.stopAt;
        // The result tells whether the view let validation finish, not whether the config is
        // valid: the first three rows return true despite their failures.
        EXPECT_EQ(config.Validate(view), c.stopAt.empty());
        EXPECT_EQ(view.calls, c.calls) << c.maxConnections;
        // Holds even for the rows where validation returned true.
        EXPECT_FALSE(config.CanTest());
    }
    Editor::GmailConfig gmail;
    RecordingView view;
    EXPECT_TRUE(gmail.Validate(view));
    // The fallback " (Gmail)" is a display name; only the login is missing.
    EXPECT_EQ(view.calls, std::vector<std::string>{"LoginMissing"});
}

} // namespace
