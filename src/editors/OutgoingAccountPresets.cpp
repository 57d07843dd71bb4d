/*
 * Reads outgoing mail accounts from the send daemon's values into preset objects, checks them
 * against a view and writes them back. Loading picks the preset class from the stored send method,
 * host name and secure flag, then lets the object read its own values. Saving writes the shared
 * base part first and the preset's values after it. The method, host and flag written there decide
 * which class the next load creates.
 */
#include "editors/OutgoingAccountPresets.h"

#include "editors/AccountValues.h"
#include "editors/EditorException.h"
#include "editors/OutgoingAccountSettings.h"
#include "platform/NetworkAdapters.h"
#include "utility/settings/Settings.h"
#include "utility/text/TrimText.h"

#include <typeinfo>


namespace {

bool IsBlank(const std::string& text)
{
    return TrimWhiteSpace(text).empty();
}

void Require(bool read)
{
    if (!read)
        ThrowLastError();
}

// A check that found a problem goes on only when the view says so.
bool GoOn(bool problem, bool (SendDaemonAccountEditor::View::*report)(), SendDaemonAccountEditor::View& view)
{
    return !problem || (view.*report)();
}

} // namespace

// Only an empty name gives way to the fallback: a name of spaces is returned as it is, and
// Config::Validate then reports it as missing.
std::string SendDaemonAccountEditor::Config::DisplayNameOr(const std::string& fallback) const
{
    return displayName_.empty() ? fallback : displayName_;
}

// The first failed read ends the load, with the fields read before it already replaced.
void SendDaemonAccountEditor::Config::Load(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon)
{
    const AccountValues values(accountId, sendDaemon);
    Require(values.Read("DisplayName", displayName_));
    Require(values.Read("MaxMessagesPerConnection", maxMessagesPerConnection_));
    Require(values.Read("MaxConnections", maxConnections_));
    Require(values.Read("Timeout", timeout_));
    Require(values.Read("UseDomainFilter", useDomainFilter_));
    Require(values.Read("DomainFilter", domainFilter_));
}

void SendDaemonAccountEditor::Config::Save(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon) const
{
    const AccountValues values(accountId, sendDaemon);
    values.WriteText("DisplayName", displayName_);
    values.WriteInt("MaxMessagesPerConnection", maxMessagesPerConnection_);
    values.WriteInt("MaxConnections", maxConnections_);
    values.WriteInt("Timeout", timeout_);
    values.WriteFlag("UseDomainFilter", useDomainFilter_);
    values.WriteText("DomainFilter", domainFilter_);
    // A starting value: SaveProvider and SecureSmtpConfig::Save write this name again, so they
    // must call this Save first.
    values.WriteFlag("SecureConnection", false);
}

// The checks run in order and stop at the first report the view answers with false. One call may
// therefore report several problems, and true can also mean that the view accepted them.
bool SendDaemonAccountEditor::Config::Validate(View& view) const
{
    // Uses the preset's own GetDisplayName, so an empty name is no problem while a fallback
    // exists: an SMTP account with a host name passes, one without is reported.
    return GoOn(IsBlank(GetDisplayName()), &View::DisplayNameMissing, view)
        && GoOn(maxMessagesPerConnection_ <= 0, &View::MaxMessagesPerConnectionInvalid, view)
        && (maxConnections_ <= maxConnectionsLimit || view.MaxConnectionsTooLarge(maxConnectionsLimit))
        && GoOn(maxConnections_ <= 0, &View::MaxConnectionsInvalid, view);
}

// A missing login or password keeps both values as they were.
void SendDaemonAccountEditor::SimpleConfig::Load(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon)
{
    Config::Load(accountId, sendDaemon);
    const AccountValues values(accountId, sendDaemon);
    std::string login;
    std::string password;
    if (values.Read("Login", login) && values.Read("Password", password)) {
        login_ = login;
        password_ = password;
    }
}

// Shared by the presets whose host comes from the settings: the object itself adds only login and
// password, with authorization on and the POP login off.
void SendDaemonAccountEditor::SimpleConfig::SaveProvider(const std::string& accountId,
                                        SendDaemon::CSendDaemon& sendDaemon,
                                        const std::string& host, int port, bool secure) const
{
    Config::Save(accountId, sendDaemon);
    const AccountValues values(accountId, sendDaemon);
    // NewPresetForStoredKind compares with this same text; another one here would keep it from
    // recognizing the provider by its host.
    values.WriteText("SendMethod", "SmtpMessageSender3");
    values.WriteText("HostName", host);
    values.WriteInt("Port", port);
    values.WriteFlag("Authorization", true);
    values.WriteFlag("SecureConnection", secure);
    values.WriteText("Login", login_);
    values.WriteText("Password", password_);
    values.WriteFlag("PopAuth", false);
}

bool SendDaemonAccountEditor::SimpleConfig::CanTest() const
{
    return !IsBlank(login_);
}

bool SendDaemonAccountEditor::SimpleConfig::Validate(View& view) const
{
    return Config::Validate(view) && GoOn(IsBlank(login_), &View::LoginMissing, view);
}

std::string SendDaemonAccountEditor::GmailConfig::GetTestHint() const
{
    std::string hint =
        " Suggestion: You may need to enable POP access for your Gmail account (login to your "
        "Gmail account, click \"Settings\", click \"Forwarding and POP/IMAP\", click \"Enable POP "
        "for mail that arrives from now on\", click \"Save changes\"). You should also make sure "
        "your firewall is not blocking port %1%.";
    const std::string placeholder = "%1%";
    // The marker has to stay in the text above: without it find returns npos, and replace throws
    // std::out_of_range.
    hint.replace(hint.find(placeholder), placeholder.size(), std::to_string(GetPort()));
    return hint;
}

// The host written here is also how a later load recognizes Gmail. If the setting changes, an
// account saved with the old host comes back as a general SMTP preset.
void SendDaemonAccountEditor::GmailConfig::Save(const std::string& accountId,
                               SendDaemon::CSendDaemon& sendDaemon) const
{
    SaveProvider(accountId, sendDaemon, GetSettingString(OutgoingAccountSettings::GmailSmtpHost),
                 GetPort(), true);
}

// Names the class of the actual object, the same text MakeType stores for that class, so the two
// can be compared.
std::string SendDaemonAccountEditor::GmailConfig::GetTypeId() const
{
    return typeid(*this).name();
}

std::string SendDaemonAccountEditor::GmailConfig::GetDisplayName() const
{
    // Without a name of its own, the login ann gives "ann (Gmail)". The suffix keeps the result
    // from being blank even when the login is empty.
    return DisplayNameOr(GetLogin() + " (Gmail)");
}

void SendDaemonAccountEditor::ElasticEmailConfig::Save(const std::string& accountId,
                                      SendDaemon::CSendDaemon& sendDaemon) const
{
    SaveProvider(accountId, sendDaemon,
                 GetSettingString(OutgoingAccountSettings::ElasticEmailSmtpHost), GetPort(), false);
}

std::string SendDaemonAccountEditor::ElasticEmailConfig::GetTypeId() const
{
    return typeid(*this).name();
}

std::string SendDaemonAccountEditor::ElasticEmailConfig::GetDisplayName() const
{
    return DisplayNameOr(GetLogin() + " (ElasticEmail)");
}

// All nine values or none: a half-readable account keeps the defaults with port 25.
void SendDaemonAccountEditor::SmtpConfig::Load(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon)
{
    Config::Load(accountId, sendDaemon);
    const AccountValues values(accountId, sendDaemon);
    // The values go into a spare object first, because the chain of reads may fail halfway.
    SmtpConfig read;
    if (values.Read("HostName", read.hostName_) && values.Read("Port", read.port_)
        && values.Read("Authorization", read.authorization_) && values.Read("Login", read.login_)
        && values.Read("Password", read.password_) && values.Read("PopAuth", read.popAuth_)
        && values.Read("PopHostName", read.popHostName_)
        && values.Read("PopLogin", read.popLogin_)
        && values.Read("PopPassword", read.popPassword_)) {
        // Copied one by one: assigning the whole object would also replace the display name,
        // limits and domain filter just read by Config::Load with the spare object's defaults.
        hostName_ = read.hostName_;
        port_ = read.port_;
        authorization_ = read.authorization_;
        login_ = read.login_;
        password_ = read.password_;
        popAuth_ = read.popAuth_;
        popHostName_ = read.popHostName_;
        popLogin_ = read.popLogin_;
        popPassword_ = read.popPassword_;
    } else {
        port_ = kDefaultSmtpPort;
    }
}

void SendDaemonAccountEditor::SmtpConfig::Save(const std::string& accountId,
                              SendDaemon::CSendDaemon& sendDaemon) const
{
    Config::Save(accountId, sendDaemon);
    const AccountValues values(accountId, sendDaemon);
    // The sender comes from the settings here, while SaveProvider writes a fixed one. On loading,
    // host and secure flag count only if this text equals "SmtpMessageSender3".
    values.WriteText("SendMethod", GetSettingString(OutgoingAccountSettings::SmtpSenderID));
    values.WriteText("HostName", hostName_);
    values.WriteInt("Port", port_);
    values.WriteFlag("Authorization", authorization_);
    values.WriteText("Login", login_);
    values.WriteText("Password", password_);
    values.WriteFlag("PopAuth", popAuth_);
    // The POP values are written even when popAuth_ is off, since Load takes them all or none.
    values.WriteText("PopHostName", popHostName_);
    values.WriteText("PopLogin", popLogin_);
    values.WriteText("PopPassword", popPassword_);
}

bool SendDaemonAccountEditor::SmtpConfig::CanTest() const
{
    return !IsBlank(hostName_) && (!authorization_ || !IsBlank(login_));
}

bool SendDaemonAccountEditor::SmtpConfig::Validate(View& view) const
{
    // Login and POP texts are checked only while their switch is on, so gaps behind an option that
    // is off are not reported. Passwords are not checked.
    return Config::Validate(view) && GoOn(IsBlank(hostName_), &View::SmtpHostMissing, view)
        && GoOn(authorization_ && IsBlank(login_), &View::LoginMissing, view)
        && GoOn(popAuth_ && IsBlank(popHostName_), &View::PopHostNameMissing, view)
        && GoOn(popAuth_ && IsBlank(popLogin_), &View::PopLoginMissing, view);
}

std::string SendDaemonAccountEditor::SmtpConfig::GetTypeId() const
{
    return typeid(*this).name();
}

std::string SendDaemonAccountEditor::SmtpConfig::GetDisplayName() const
{
    // With neither name nor host this is empty, which Config::Validate reports before
    // SmtpHostMissing is reached.
    return DisplayNameOr(hostName_);
}

void SendDaemonAccountEditor::SecureSmtpConfig::Save(const std::string& accountId,
                                    SendDaemon::CSendDaemon& sendDaemon) const
{
    SmtpConfig::Save(accountId, sendDaemon);
    // Has to follow SmtpConfig::Save, whose base part sets this flag to false. The flag is what
    // tells the two SMTP presets apart on loading.
    AccountValues(accountId, sendDaemon).WriteFlag("SecureConnection", true);
}

std::string SendDaemonAccountEditor::SecureSmtpConfig::GetTypeId() const
{
    return typeid(*this).name();
}

void SendDaemonAccountEditor::DirectConfig::Load(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon)
{
    Config::Load(accountId, sendDaemon);
    std::string stored;
    if (!AccountValues(accountId, sendDaemon).Read("DnsHostAddress", stored))
        return;
    // An empty stored address stands for the adapter's DNS server, looked up at each such load. A
    // later Save writes the address found, and a non-empty one is then used as stored.
    dnsHostAddress_ = stored.empty() ? GetAdapterDnsServer() : stored;
}

void SendDaemonAccountEditor::DirectConfig::Save(const std::string& accountId,
                                SendDaemon::CSendDaemon& sendDaemon) const
{
    Config::Save(accountId, sendDaemon);
    const AccountValues values(accountId, sendDaemon);
    values.WriteText("SendMethod", "DirectMessageSender");
    values.WriteText("DnsHostAddress", dnsHostAddress_);
}

bool SendDaemonAccountEditor::DirectConfig::CanTest() const
{
    return !IsBlank(dnsHostAddress_);
}

bool SendDaemonAccountEditor::DirectConfig::Validate(View& view) const
{
    return Config::Validate(view) && GoOn(IsBlank(dnsHostAddress_), &View::DnsHostMissing, view);
}

std::string SendDaemonAccountEditor::DirectConfig::GetTypeId() const
{
    return typeid(*this).name();
}

std::string SendDaemonAccountEditor::DirectConfig::GetDisplayName() const
{
    return DisplayNameOr(dnsHostAddress_);
}

namespace {

// Ties a class to its shown name and to a function that makes a new object at each call.
template <typename Preset> OutgoingAccountType MakeType(const char* displayName)
{
    return {typeid(Preset).name(), displayName, [] { return std::make_unique<Preset>(); }};
}

} // namespace

// The shown names are keys for CreateOutgoingAccountConfig, so they must stay distinct: of two
// equal ones only the first could be created. GetOutgoingAccountTypeName throws for a preset that
// is not listed.
std::vector<OutgoingAccountType> GetOutgoingAccountTypes()
{
    return {MakeType<SendDaemonAccountEditor::SmtpConfig>("SMTP Server"),
            MakeType<SendDaemonAccountEditor::DirectConfig>("Direct delivery"),
            MakeType<SendDaemonAccountEditor::GmailConfig>("Gmail"),
            MakeType<SendDaemonAccountEditor::ElasticEmailConfig>("ElasticEmail"),
            MakeType<SendDaemonAccountEditor::SecureSmtpConfig>("SMTP Server - SSL")};
}

// The whole name must match, case included: "gmail" does not find "Gmail" and ends in the
// exception. No stored values are loaded into the new object.
std::unique_ptr<SendDaemonAccountEditor::Config> CreateOutgoingAccountConfig(
    const std::vector<OutgoingAccountType>& types, const std::string& displayName)
{
    for (const auto& type : types)
        if (type.displayName == displayName)
            return type.create();
    throw EditorException("Unsupported outgoing mail server type.");
}

std::string GetOutgoingAccountTypeName(const std::vector<OutgoingAccountType>& types,
                                       const SendDaemonAccountEditor::Config& config)
{
    // Goes by the object's class, because its GetDisplayName gives the name of the account, not of
    // the type.
    const std::string typeId = config.GetTypeId();
    for (const auto& type : types)
        if (type.typeId == typeId)
            return type.displayName;
    throw EditorException("Unsupported outgoing mail server type.");
}

namespace {

std::unique_ptr<SendDaemonAccountEditor::Config> NewPresetForStoredKind(const std::string& accountId,
                                                       SendDaemon::CSendDaemon& sendDaemon)
{
    const AccountValues values(accountId, sendDaemon);
    std::string method;
    std::string host;
    std::string secure;
    if (!values.Read("SendMethod", method) || !values.Read("HostName", host)
        || !values.Read("SecureConnection", secure))
        return std::make_unique<SendDaemonAccountEditor::SmtpConfig>();
    if (method == "DirectMessageSender")
        return std::make_unique<SendDaemonAccountEditor::DirectConfig>();
    if (method != "SmtpMessageSender3")
        return std::make_unique<SendDaemonAccountEditor::SmtpConfig>();
    // The hosts are compared before the secure flag: Gmail is saved with the flag on and would
    // otherwise come back as SecureSmtpConfig.
    if (host == GetSettingString(OutgoingAccountSettings::GmailSmtpHost))
        return std::make_unique<SendDaemonAccountEditor::GmailConfig>();
    if (host == GetSettingString(OutgoingAccountSettings::ElasticEmailSmtpHost))
        return std::make_unique<SendDaemonAccountEditor::ElasticEmailConfig>();
    // Compared as exact text: "True" gives the SSL preset, anything else, "true" included, the
    // plain one.
    if (secure == "True")
        return std::make_unique<SendDaemonAccountEditor::SecureSmtpConfig>();
    return std::make_unique<SendDaemonAccountEditor::SmtpConfig>();
}

} // namespace

std::unique_ptr<SendDaemonAccountEditor::Config> LoadOutgoingAccountConfig(const std::string& accountId,
                                                          SendDaemon::CSendDaemon& sendDaemon)
{
    // An empty id gets a default SMTP preset without asking the daemon.
    if (accountId.empty())
        return std::make_unique<SendDaemonAccountEditor::SmtpConfig>();
    auto config = NewPresetForStoredKind(accountId, sendDaemon);
    config->Load(accountId, sendDaemon);
    return config;
}

std::string GetOutgoingAccountDisplayName(const std::string& accountId,
                                          SendDaemon::CSendDaemon& sendDaemon)
{
    // Loads the whole account, since a fallback name is built from values such as login or host; a
    // failed load therefore throws here too.
    return LoadOutgoingAccountConfig(accountId, sendDaemon)->GetDisplayName();
}
