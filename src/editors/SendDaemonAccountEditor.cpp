/*
 * Edits one outgoing account through a preset it owns, loaded in the constructor and replaced when
 * the user picks another kind. Setters change the preset and tell the views only whether a test is
 * possible; UpdateViews sends them all the values. Nothing reaches the store before Save, which
 * does not validate, so the caller runs Validate first. Views are plain pointers that the editor
 * does not own.
 */
#include "editors/SendDaemonAccountEditor.h"

#include "editors/EditorException.h"
#include "editors/OutgoingAccountPresets.h"
#include "platform/NetworkAdapters.h"
#include "senddaemon/ConfigurationKeys.h"
#include "senddaemon/SendDaemon.h"
#include "utility/runtime/LastError.h"
#include "utility/text/AsciiCase.h"
#include "utility/text/UnicodeCase.h"
#include "utility/text/Utf8.h"

#include <algorithm>


namespace {

// Works on whole code points, so characters outside ASCII are not cut into bytes. Each one maps to
// exactly one other: "Gmail" equals "GMAIL", but "straße" and "STRASSE" stay different.
std::u32string FoldCase(const std::string& text)
{
    std::u32string folded = Utf8ToUtf32(text);
    for (auto& character : folded)
        character = LowerCaseChar(character);
    return folded;
}

bool SameIdIgnoringCase(const std::string& first, const std::string& second)
{
    return FoldCase(first) == FoldCase(second);
}

} // namespace

SendDaemonAccountEditor::SendDaemonAccountEditor(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon)
    : accountId_(accountId), sendDaemon_(sendDaemon),
      config_(LoadOutgoingAccountConfig(accountId, sendDaemon))
{
    UpdateTestEnabled();
}

SendDaemonAccountEditor::~SendDaemonAccountEditor() = default;

void SendDaemonAccountEditor::AttachView(View& view)
{
    // Attaching sends no values; the view is filled by the next UpdateViews.
    views_.push_back(&view);
}

void SendDaemonAccountEditor::DetachView(View& view)
{
    const auto found = std::find(views_.begin(), views_.end(), &view);
    if (found != views_.end())
        views_.erase(found);
}

void SendDaemonAccountEditor::UpdateViews()
{
    const auto types = GetOutgoingAccountTypes();
    std::vector<std::string> typeNames;
    for (const auto& type : types)
        typeNames.push_back(type.displayName);
    const std::string typeName = GetOutgoingAccountTypeName(types, *config_);
    const auto* smtp = dynamic_cast<const SmtpConfig*>(config_.get());
    const auto* direct = dynamic_cast<const DirectConfig*>(config_.get());
    const auto* simple = dynamic_cast<const SimpleConfig*>(config_.get());
    // The secure SMTP kind counts as smtp, Gmail and ElasticEmail as simple. Throwing before the
    // loop means no view is left half filled, and the last branch below can rely on simple being
    // set.
    if (!smtp && !direct && !simple)
        throw EditorException("Unsupported outgoing mail account type");
    // The walk uses views_ itself and pointers into config_, so a view must not detach or change
    // the account type while it is being told.
    for (auto* view : views_) {
        view->SetDisplayName(config_->GetDisplayName());
        view->SetMaxMessagesPerConnection(config_->GetMaxMessagesPerConnection());
        view->SetMaxConnections(config_->GetMaxConnections());
        // The senders wait their default where the account stores 0 or less; the view shows that.
        const int timeout = config_->GetTimeout();
        // A stored 180 is shown as it is, while 0 or -5 is replaced in the view only.
        view->SetTimeout(timeout > 0 ? timeout : SendDaemon::kDefaultSmtpTimeout);
        view->SetUseDomainFilter(config_->GetUseDomainFilter());
        view->SetDomainFilter(config_->GetDomainFilter());
        // The entries go in before the selection, which names one of them.
        view->SetAccountTypes(typeNames);
        view->SetAccountType(typeName);
        view->SetPort(config_->GetPort());
        // The pointers serve as flags. For a Gmail account smtp and direct are null, so host,
        // port, authorization, POP and DNS are switched off and only the provider login is shown.
        view->ShowHostName(smtp);
        view->EnablePort(smtp);
        view->ShowAuthorization(smtp);
        view->ShowPopAuth(smtp);
        view->ShowDnsHostAddress(direct);
        view->ShowAccountLogin(simple);
        if (smtp) {
            view->SetHostName(smtp->GetHostName());
            view->SetAuthorization(smtp->GetAuthorization());
            view->SetLogin(smtp->GetLogin());
            view->SetPassword(smtp->GetPassword());
            view->SetPopAuth(smtp->GetPopAuth());
            view->SetPopHostName(smtp->GetPopHostName());
            view->SetPopLogin(smtp->GetPopLogin());
            view->SetPopPassword(smtp->GetPopPassword());
        } else if (direct) {
            // The adapter's server only fills an empty field, which stays editable.
            const std::string& stored = direct->GetDnsHostAddress();
            view->EnableDnsHostAddress(true);
            view->SetDnsHostAddress(stored.empty() ? GetAdapterDnsServer() : stored);
        } else {
            view->SetAccountLogin(simple->GetLogin());
            view->SetAccountPassword(simple->GetPassword());
        }
    }
}

void SendDaemonAccountEditor::UpdateTestEnabled()
{
    const bool canTest = config_->CanTest();
    for (auto* view : views_)
        view->EnableTest(canTest);
}

// Gives setters the preset as the type they need. Asking for Config fits every kind, and asking
// for SmtpConfig fits the secure kind too; setting a host name on a Gmail account throws and
// changes nothing.
template <typename Preset> Preset& SendDaemonAccountEditor::ConfigAs()
{
    auto* preset = dynamic_cast<Preset*>(config_.get());
    if (!preset)
        throw EditorException("Unsupported operation for this config type");
    return *preset;
}

// Each setter changes the preset and then asks anew whether a test is possible, since any value
// may decide that. The third argument names the preset type required and the fourth the method
// called on it: SetLogin goes to SmtpConfig::SetLogin, but SetAccountLogin to
// SimpleConfig::SetLogin.
#define ACCOUNT_SETTER(Name, Type, Preset, Field)                                                  \
    void SendDaemonAccountEditor::Name(Type value)                                                                  \
    {                                                                                              \
        ConfigAs<Preset>().Field(value);                                                           \
        UpdateTestEnabled();                                                                       \
    }

ACCOUNT_SETTER(SetDisplayName, const std::string&, Config, SetDisplayName)
ACCOUNT_SETTER(SetMaxMessagesPerConnection, int, Config, SetMaxMessagesPerConnection)
ACCOUNT_SETTER(SetMaxConnections, int, Config, SetMaxConnections)
ACCOUNT_SETTER(SetTimeout, int, Config, SetTimeout)
ACCOUNT_SETTER(SetUseDomainFilter, bool, Config, SetUseDomainFilter)
ACCOUNT_SETTER(SetDomainFilter, const std::string&, Config, SetDomainFilter)
ACCOUNT_SETTER(SetHostName, const std::string&, SmtpConfig, SetHostName)
ACCOUNT_SETTER(SetPort, int, SmtpConfig, SetPort)
ACCOUNT_SETTER(SetAuthorization, bool, SmtpConfig, SetAuthorization)
ACCOUNT_SETTER(SetLogin, const std::string&, SmtpConfig, SetLogin)
ACCOUNT_SETTER(SetPassword, const std::string&, SmtpConfig, SetPassword)
ACCOUNT_SETTER(SetPopAuth, bool, SmtpConfig, SetPopAuth)
ACCOUNT_SETTER(SetPopHostName, const std::string&, SmtpConfig, SetPopHostName)
ACCOUNT_SETTER(SetPopLogin, const std::string&, SmtpConfig, SetPopLogin)
ACCOUNT_SETTER(SetPopPassword, const std::string&, SmtpConfig, SetPopPassword)
ACCOUNT_SETTER(SetDnsHostAddress, const std::string&, DirectConfig, SetDnsHostAddress)
ACCOUNT_SETTER(SetAccountLogin, const std::string&, SimpleConfig, SetLogin)
ACCOUNT_SETTER(SetAccountPassword, const std::string&, SimpleConfig, SetPassword)

#undef ACCOUNT_SETTER

void SendDaemonAccountEditor::SetAccountType(const std::string& typeName)
{
    // Starts over with the new kind's defaults, so everything entered before is dropped, the
    // display name and limits included. The account id stays, and the store is unchanged until
    // Save.
    config_ = CreateOutgoingAccountConfig(GetOutgoingAccountTypes(), typeName);
    UpdateViews();
    UpdateTestEnabled();
}

bool SendDaemonAccountEditor::IsDisplayNameUnique(const std::string& name) const
{
    std::vector<std::string> ids;
    // Cleared first so that an error thrown below belongs to this call and not to an earlier one.
    ClearLastErrorMessage();
    if (!sendDaemon_.GetAccountIds(ids))
        ThrowLastError();
    const std::u32string folded = FoldCase(name);
    for (const auto& id : ids) {
        // The account itself is passed over, or keeping its name would count as a clash. A new
        // account has no id yet and is compared with all.
        if (!accountId_.empty() && SameIdIgnoringCase(id, accountId_))
            continue;
        // Names are compared as displayed and without regard to case, so "Office" clashes with
        // "OFFICE".
        if (FoldCase(GetOutgoingAccountDisplayName(id, sendDaemon_)) == folded)
            return false;
    }
    return true;
}

bool SendDaemonAccountEditor::Validate(View& view) const
{
    // The view is asked only when the name is taken. If it answers true the duplicate is allowed,
    // and the preset's own checks still follow.
    if (!IsDisplayNameUnique(config_->GetDisplayName()) && !view.DisplayNameNotUnique())
        return false;
    return config_->Validate(view);
}

void SendDaemonAccountEditor::Save()
{
    // AddAccount may change the id it is given, so it works on a copy and accountId_ changes only
    // on success. Once set, the id stays even if writing the values throws, and a second Save then
    // uses that same id.
    std::string id = accountId_;
    ClearLastErrorMessage();
    if (!sendDaemon_.AddAccount(id))
        ThrowLastError();
    accountId_ = id;
    config_->Save(accountId_, sendDaemon_);
}

bool SendDaemonAccountEditor::AcceptsAnyCertificate() const
{
    std::string value;
    // Reads the store, not the preset. An account without an id, or without the value, counts as
    // no; "TRUE" counts as yes, but "1" does not.
    return !accountId_.empty() && sendDaemon_.GetAccountValue(accountId_, "AcceptAnyCertificate", value) &&
           EqualsNoCaseAscii(value, "true");
}
