/*
 * Copies a list's settings for incoming mail into plain fields, lets views change them and writes
 * them back on Commit. The account is held by id but shown and chosen by display name, so most
 * questions about it go through a name lookup. Validate puts each problem to the view, whose
 * answer decides, and Commit stores the fields without checking them.
 */
#include "editors/ListIncomingMailSettingsEditor.h"

#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/AccountMapper.h"
#include "utility/address/AddressTexts.h"

OwnedAccountMapper::OwnedAccountMapper(const std::filesystem::path& dataFolder)
    : ownMapper(std::make_unique<ReceiveDaemon::Implementation::AccountMapper>(dataFolder))
{
}

// Defined here, where AccountMapper's header is included, because unique_ptr needs the complete
// type to delete it.
OwnedAccountMapper::~OwnedAccountMapper() = default;

// OwnedAccountMapper is the first base, so the store exists before ReceiveDaemonEditor receives it
// and is destroyed after it.
ListIncomingMailSettingsEditor::ListIncomingMailSettingsEditor(
    bool changed, const DataLayer::CMailingList& list, const std::filesystem::path& dataFolder)
    : OwnedAccountMapper(dataFolder), ReceiveDaemonEditor(*ownMapper), list_(list), changed_(changed)
{
    accountId = list_.GetIncomingAccountId();
    handleBounces = list_.IsBounceHandlingEnabled();
    bounceClasses = list_.GetBounceClasses();
    // Any other header text counts as From, and Commit then writes "From".
    senderInReplyTo = list_.GetSenderHeader() == "Reply-To";
    // Any non-zero value reads as on, and Commit writes 3 for on: a stored 1 becomes 3 after a
    // commit.
    detectLoops = list_.GetLoopDetection() != 0;
    redirectLoops = list_.IsLoopRedirectEnabled();
    loopAddress = list_.GetLoopRedirectAddress();
}

void ListIncomingMailSettingsEditor::ChooseTheOnlyAccount()
{
    const auto ids = GetAccountIds();
    // HasAccount goes by the name, so an id whose account was deleted counts as no choice and is
    // replaced too.
    if (HasAccount() || ids.size() != 1)
        return;
    accountId = ids.front();
    changed_ = true;
}

std::vector<std::string> ListIncomingMailSettingsEditor::GetAccountNames()
{
    std::vector<std::string> names{kNone};
    for (const std::int64_t id : GetAccountIds())
        names.push_back(GetAccountDisplayName(id));
    return names;
}

std::string ListIncomingMailSettingsEditor::GetCurrentAccountName()
{
    try {
        return GetAccountDisplayName(accountId);
    } catch (...) {
        return kNone; // none chosen, or the account was deleted meanwhile
    }
}

void ListIncomingMailSettingsEditor::SelectAccountByName(const std::string& name)
{
    // Reset first, so that a name without a match leaves no account chosen instead of the previous
    // one.
    accountId = -1;
    for (const std::int64_t id : GetAccountIds()) {
        if (GetAccountDisplayName(id) == name) {
            accountId = id;
            break;
        }
    }
    changed_ = true;
}

bool ListIncomingMailSettingsEditor::HasAccount()
{
    return GetCurrentAccountName() != kNone;
}

bool ListIncomingMailSettingsEditor::IsAccountAddressValid()
{
    return IsValidEmailAddressList(GetAccountEmailAddress(accountId));
}

// Bounce handling alone is enough; otherwise one constraint that answers true settles it and the
// rest are not asked.
bool ListIncomingMailSettingsEditor::IsAccountRequired()
{
    if (handleBounces)
        return true;
    for (Constraint* constraint : constraints_)
        if (constraint->RequiresIncomingAccount())
            return true;
    return false;
}

// A view that answers true is taken on to the next check. It can be asked two questions at most,
// since a missing account and an invalid address exclude each other.
bool ListIncomingMailSettingsEditor::Validate(View& view)
{
    const bool hasAccount = HasAccount();
    if (IsAccountRequired() && !hasAccount && !view.OnAccountMissing())
        return false;
    if (hasAccount && !IsAccountAddressValid() && !view.OnAccountAddressInvalid())
        return false;
    // An empty address matters only with both switches on; redirectLoops alone does not raise the
    // question.
    if (detectLoops && redirectLoops && loopAddress.empty() && !view.OnLoopAddressMissing())
        return false;
    return true;
}

void ListIncomingMailSettingsEditor::UpdateViews()
{
    ForEachView([this](ReceiveDaemonEditor::View& plain) {
        // Views of the plain base type can be attached as well; they have no SetSettings and are
        // passed over.
        auto* view = dynamic_cast<View*>(&plain);
        if (!view)
            return;
        // bounceClasses and loopAddress go out as non-const references, so a view can write
        // straight into this editor's fields.
        view->SetSettings(GetAccountNames(), GetCurrentAccountName(), handleBounces, bounceClasses,
                          senderInReplyTo, detectLoops, redirectLoops, loopAddress);
    });
}

void ListIncomingMailSettingsEditor::Reload()
{
    Refresh();
    UpdateViews();
}

void ListIncomingMailSettingsEditor::Commit()
{
    // Columns are named in full: several share a name with this editor's own fields.
    namespace column = DataLayer::ListColumn;
    list_.SetIntField(column::bounceHandling, handleBounces ? 1 : 0);
    list_.SetIntField(column::bounceClasses, bounceClasses);
    list_.SetIncomingAccountId(accountId);
    list_.SetField(column::senderHeader, senderInReplyTo ? "Reply-To" : "From");
    list_.SetIntField(column::loopDetection, detectLoops ? 3 : 0);
    list_.SetIntField(column::loopRedirect, redirectLoops ? 1 : 0);
    list_.SetField(column::loopRedirectAddress, loopAddress);
    changed_ = false;
}

void ListIncomingMailSettingsEditor::AddConstraint(Constraint& constraint)
{
    // Only the pointer is kept: the constraint must outlive its use in IsAccountRequired.
    constraints_.push_back(&constraint);
}
