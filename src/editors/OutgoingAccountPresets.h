// The kinds of outgoing account ("SMTP Server", "Direct delivery", "Gmail", "ElasticEmail",
// "SMTP Server - SSL"). Each preset holds the editable values of one account, reads and writes
// them under the account's stored keys, checks them and answers the display name, port and the
// hint added to a failed test. The kind of a stored account is recognised from its keys.
#pragma once

#include "editors/AccountNumbers.h"
#include "editors/SendDaemonAccountEditor.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Keeps one outgoing account's editable values in a preset object, with a common base for what
// every kind has and a subclass for what differs. A preset starts either from the create function
// of a row in the table of kinds or from the store through LoadOutgoingAccountConfig; setters then
// change it in memory, and only Save writes it back. It holds no account id, so the caller passes
// one to each Load and Save. The editor finds out which fields apply by casting to SmtpConfig,
// DirectConfig or SimpleConfig, so a new kind must derive from one of these three.
class SendDaemonAccountEditor::Config {
public:
    virtual ~Config() = default;
    virtual std::string GetTestHint() const { return {}; }
    // Both throw EditorException with the store's error text, or "Unknown error".
    virtual void Load(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon);
    // Because the id comes from the caller, a new account can first be added to the store and then
    // have its values written under the id it received, as SendDaemonAccountEditor::Save does.
    virtual void Save(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon) const;
    // Asked again after each change made through the editor's setters, to switch the views' test
    // command. A kind that needs certain values first overrides it.
    virtual bool CanTest() const { return true; }
    // Runs after the editor's check for a duplicate display name; its answer is then the final
    // one.
    virtual bool Validate(View& view) const;
    virtual std::string GetTypeId() const = 0;
    // The name to show and to compare with other accounts. GetDisplayNameField answers the raw
    // text instead, which may be empty.
    virtual std::string GetDisplayName() const = 0;
    virtual int GetPort() const = 0;

    const std::string& GetDisplayNameField() const { return displayName_; }
    void SetDisplayName(const std::string& value) { displayName_ = value; }
    int GetMaxMessagesPerConnection() const { return maxMessagesPerConnection_; }
    void SetMaxMessagesPerConnection(int value) { maxMessagesPerConnection_ = value; }
    int GetMaxConnections() const { return maxConnections_; }
    void SetMaxConnections(int value) { maxConnections_ = value; }
    int GetTimeout() const { return timeout_; }
    void SetTimeout(int value) { timeout_ = value; }
    bool GetUseDomainFilter() const { return useDomainFilter_; }
    void SetUseDomainFilter(bool value) { useDomainFilter_ = value; }
    const std::string& GetDomainFilter() const { return domainFilter_; }
    void SetDomainFilter(const std::string& value) { domainFilter_ = value; }

protected:
    // Applies 60 where a kind passes nothing; GmailConfig passes 180.
    explicit Config(int timeout = 60) : timeout_(timeout) {}
    // The display name, or the fallback when it is empty.
    std::string DisplayNameOr(const std::string& fallback) const;

private:
    std::string displayName_;
    int maxMessagesPerConnection_ = kDefaultMessagesPerConnection;
    int maxConnections_ = kDefaultConnections;
    // May be 0 or less. The editor then shows the senders' default while the number here stays as
    // it is.
    int timeout_;
    bool useDomainFilter_ = false;
    // Independent of the switch above, so turning the filter off keeps its text.
    std::string domainFilter_;
};

// A provider account: only a login and a password are the user's.
class SendDaemonAccountEditor::SimpleConfig : public Config {
public:
    void Load(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon) override;
    bool CanTest() const override;
    bool Validate(View& view) const override;

    const std::string& GetLogin() const { return login_; }
    void SetLogin(const std::string& value) { login_ = value; }
    const std::string& GetPassword() const { return password_; }
    void SetPassword(const std::string& value) { password_ = value; }

protected:
    using Config::Config;
    // The derived kind supplies host, port and security, since a provider's user enters none of
    // them; login and password come from this object.
    void SaveProvider(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon,
                      const std::string& host, int port, bool secure) const;

private:
    std::string login_;
    std::string password_;
};

class SendDaemonAccountEditor::GmailConfig : public SimpleConfig {
public:
    // Reaches the base through the inherited constructor and replaces the usual 60.
    GmailConfig() : SimpleConfig(180) {}
    std::string GetTestHint() const override;
    void Save(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon) const override;
    std::string GetTypeId() const override;
    std::string GetDisplayName() const override;
    // Fixed for this kind: the editor's SetPort needs an SmtpConfig and throws EditorException
    // here.
    int GetPort() const override { return 587; }
};

class SendDaemonAccountEditor::ElasticEmailConfig : public SimpleConfig {
public:
    void Save(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon) const override;
    std::string GetTypeId() const override;
    std::string GetDisplayName() const override;
    int GetPort() const override { return 2525; }
};

class SendDaemonAccountEditor::SmtpConfig : public Config {
public:
    // Delegates to the protected constructor, which lets SecureSmtpConfig start from another port.
    // Either way the number is only a start and SetPort may change it.
    SmtpConfig() : SmtpConfig(25) {}
    void Load(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon) override;
    void Save(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon) const override;
    bool CanTest() const override;
    bool Validate(View& view) const override;
    std::string GetTypeId() const override;
    std::string GetDisplayName() const override;
    int GetPort() const override { return port_; }

    const std::string& GetHostName() const { return hostName_; }
    void SetHostName(const std::string& value) { hostName_ = value; }
    void SetPort(int value) { port_ = value; }
    bool GetAuthorization() const { return authorization_; }
    void SetAuthorization(bool value) { authorization_ = value; }
    const std::string& GetLogin() const { return login_; }
    void SetLogin(const std::string& value) { login_ = value; }
    const std::string& GetPassword() const { return password_; }
    void SetPassword(const std::string& value) { password_ = value; }
    bool GetPopAuth() const { return popAuth_; }
    void SetPopAuth(bool value) { popAuth_ = value; }
    const std::string& GetPopHostName() const { return popHostName_; }
    void SetPopHostName(const std::string& value) { popHostName_ = value; }
    const std::string& GetPopLogin() const { return popLogin_; }
    void SetPopLogin(const std::string& value) { popLogin_ = value; }
    const std::string& GetPopPassword() const { return popPassword_; }
    void SetPopPassword(const std::string& value) { popPassword_ = value; }

protected:
    explicit SmtpConfig(int port) : port_(port) {}

private:
    std::string hostName_;
    // Has no initialiser of its own, so every constructor must set it.
    int port_;
    bool authorization_ = false;
    std::string login_;
    std::string password_;
    // The POP host, login and password below are separate from the SMTP ones and keep their values
    // while this is off.
    bool popAuth_ = false;
    std::string popHostName_;
    std::string popLogin_;
    std::string popPassword_;
};

// Being an SmtpConfig, it passes the editor's cast to that type and shows the same host,
// authorization and POP fields. It differs in its starting port, its type id and what Save writes;
// Load, the checks and GetDisplayName are inherited. Code that must tell the two apart needs the
// type id, not a cast to SmtpConfig.
class SendDaemonAccountEditor::SecureSmtpConfig : public SmtpConfig {
public:
    SecureSmtpConfig() : SmtpConfig(587) {}
    void Save(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon) const override;
    std::string GetTypeId() const override;
};

// Derives straight from Config, as it has neither host name nor login; the editor's setters for
// those throw while this kind is chosen.
class SendDaemonAccountEditor::DirectConfig : public Config {
public:
    // A stored server is kept; the adapter's DNS server only fills an empty one.
    void Load(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon) override;
    void Save(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon) const override;
    bool CanTest() const override;
    bool Validate(View& view) const override;
    std::string GetTypeId() const override;
    std::string GetDisplayName() const override;
    int GetPort() const override { return 25; }

    const std::string& GetDnsHostAddress() const { return dnsHostAddress_; }
    void SetDnsHostAddress(const std::string& value) { dnsHostAddress_ = value; }

private:
    // Empty in a new preset; the editor then shows the adapter's DNS server in its place.
    std::string dnsHostAddress_;
};

// One row of the table of kinds. The display name is what the dialog lists and what a choice is
// looked up by; create makes a fresh preset on each call and hands its ownership to the caller.
struct OutgoingAccountType {
    std::string typeId;
    std::string displayName;
    std::function<std::unique_ptr<SendDaemonAccountEditor::Config>()> create;
};

// In the order the account dialog lists the kinds.
std::vector<OutgoingAccountType> GetOutgoingAccountTypes();
// Finds the row by the name the user picked. The result is a new preset, so values of the one it
// replaces are not carried over.
std::unique_ptr<SendDaemonAccountEditor::Config>
CreateOutgoingAccountConfig(const std::vector<OutgoingAccountType>& types,
                            const std::string& displayName);
// Answers the name of the kind, not of the account. UpdateViews passes the same table that it
// filled the view's list from.
std::string GetOutgoingAccountTypeName(const std::vector<OutgoingAccountType>& types,
                                       const SendDaemonAccountEditor::Config& config);
// The empty id gives a new "SMTP Server" preset with its defaults.
std::unique_ptr<SendDaemonAccountEditor::Config>
LoadOutgoingAccountConfig(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon);
// Works from the id and the store alone, so the check for duplicate names can ask it about
// accounts that are not being edited.
std::string GetOutgoingAccountDisplayName(const std::string& accountId,
                                          SendDaemon::CSendDaemon& sendDaemon);
