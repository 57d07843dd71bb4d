// The presenter of one outgoing account: holds the account's preset (the kind of server with its
// values, OutgoingAccountPresets.h), pushes it to the views, takes changes back one value at a
// time, validates, stores the account through the send daemon and sends a test message through a
// private send daemon of its own, so a test never touches the engine's outbox.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace SendDaemon {
class CSendDaemon;
}

class SendDaemonAccountEditor {
public:
    class Config;
    class SimpleConfig;
    class GmailConfig;
    class ElasticEmailConfig;
    class SmtpConfig;
    class SecureSmtpConfig;
    class DirectConfig;

    // The most connections an account may open at once.
    static constexpr int maxConnectionsLimit = 50;

    // Setters do nothing by default; the error operations show a problem and return whether the
    // validation goes on.
    class View {
    public:
        virtual ~View() = default;
        virtual void SetAccountTypes(const std::vector<std::string>&) {}
        virtual void SetAccountType(const std::string&) {}
        virtual void SetDisplayName(const std::string&) {}
        virtual void SetMaxMessagesPerConnection(int) {}
        virtual void SetMaxConnections(int) {}
        virtual void SetTimeout(int) {}
        virtual void SetUseDomainFilter(bool) {}
        virtual void SetDomainFilter(const std::string&) {}
        virtual void ShowHostName(bool) {}
        virtual void SetHostName(const std::string&) {}
        virtual void EnablePort(bool) {}
        virtual void SetPort(int) {}
        virtual void ShowAuthorization(bool) {}
        virtual void SetAuthorization(bool) {}
        virtual void SetLogin(const std::string&) {}
        virtual void SetPassword(const std::string&) {}
        virtual void ShowAccountLogin(bool) {}
        virtual void SetAccountLogin(const std::string&) {}
        virtual void SetAccountPassword(const std::string&) {}
        virtual void ShowPopAuth(bool) {}
        virtual void SetPopAuth(bool) {}
        virtual void SetPopHostName(const std::string&) {}
        virtual void SetPopLogin(const std::string&) {}
        virtual void SetPopPassword(const std::string&) {}
        virtual void ShowDnsHostAddress(bool) {}
        virtual void EnableDnsHostAddress(bool) {}
        virtual void SetDnsHostAddress(const std::string&) {}
        virtual void EnableTest(bool) {}
        virtual bool SmtpHostMissing() { return true; }
        virtual bool LoginMissing() { return true; }
        virtual bool DnsHostMissing() { return true; }
        virtual bool MaxMessagesPerConnectionInvalid() { return true; }
        virtual bool MaxConnectionsInvalid() { return true; }
        virtual bool MaxConnectionsTooLarge(int /*limit*/) { return true; }
        virtual bool PopHostNameMissing() { return true; }
        virtual bool PopLoginMissing() { return true; }
        virtual bool DisplayNameNotUnique() { return true; }
        virtual bool DisplayNameMissing() { return true; }
    };

    // The empty id edits a new "SMTP Server" account. Errors of loading the account propagate.
    SendDaemonAccountEditor(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon);
    virtual ~SendDaemonAccountEditor();
    SendDaemonAccountEditor(const SendDaemonAccountEditor&) = delete;
    SendDaemonAccountEditor& operator=(const SendDaemonAccountEditor&) = delete;

    void AttachView(View& view);
    void DetachView(View& view);
    void UpdateViews();

    const std::string& GetAccountId() const { return accountId_; }
    const Config& GetConfig() const { return *config_; }

    void SetDisplayName(const std::string& value);
    void SetMaxMessagesPerConnection(int value);
    void SetMaxConnections(int value);
    void SetTimeout(int value);
    void SetUseDomainFilter(bool value);
    void SetDomainFilter(const std::string& value);
    void SetHostName(const std::string& value);
    void SetPort(int value);
    void SetAuthorization(bool value);
    void SetLogin(const std::string& value);
    void SetPassword(const std::string& value);
    void SetPopAuth(bool value);
    void SetPopHostName(const std::string& value);
    void SetPopLogin(const std::string& value);
    void SetPopPassword(const std::string& value);
    void SetDnsHostAddress(const std::string& value);
    void SetAccountLogin(const std::string& value);
    void SetAccountPassword(const std::string& value);

    // Replaces the preset by a new one of that kind with its defaults.
    void SetAccountType(const std::string& typeName);

    // Case is ignored (non-ASCII letters too); the account's own name never clashes.
    bool IsDisplayNameUnique(const std::string& name) const;
    bool Validate(View& view) const;
    // A new account gets its folder on the first call; later calls write to the same account.
    void Save();
    // Whether the stored account lets its server go unverified (a relaxation the dialog shows);
    // false for an account not stored yet.
    bool AcceptsAnyCertificate() const;
    // Sends one message with the values on screen, checking the server's certificate as the
    // account does; throws EditorException on failure.
    void Test(const std::string& sender, const std::string& recipient) const;

private:
    void UpdateTestEnabled();
    template <typename Preset> Preset& ConfigAs();

    std::string accountId_;
    SendDaemon::CSendDaemon& sendDaemon_;
    std::unique_ptr<Config> config_;
    std::vector<View*> views_;
};
