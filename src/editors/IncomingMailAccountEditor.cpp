/*
 * Presents one incoming mail account to its views and applies their edits straight to the owned
 * account object; only Save asks that object to store itself. What an account type lets the user
 * set is found by casting to its configurator interfaces, and the same casts decide read-only
 * fields, ignored edits and skipped checks. Setters end by telling the views whether a connection
 * test is possible, while UpdateViews pushes the whole state.
 */
#include "editors/IncomingMailAccountEditor.h"

#include "editors/EditorException.h"
#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/AccountMapper.h"
#include "receivedaemon/AccountTypeList.h"
#include "receivedaemon/Configurators.h"
#include "receivedaemon/PopReceiver.h"
#include "utility/address/EmailAddress.h"
#include "utility/text/TrimText.h"
#include "utility/text/UnicodeCase.h"
#include "utility/text/Utf8.h"

#include <algorithm>

using ReceiveDaemon::Account;

namespace {

// Folds code point by code point, so names that differ only in case compare equal beyond ASCII
// too.
std::u32string FoldCase(const std::string& text)
{
    std::u32string folded = Utf8ToUtf32(text);
    for (auto& character : folded)
        character = LowerCaseChar(character);
    return folded;
}

bool IsBlank(const std::string& text)
{
    return TrimWhiteSpace(text).empty();
}

} // namespace

IncomingMailAccountEditor::IncomingMailAccountEditor(std::unique_ptr<Account> account,
                                                     ReceiveDaemonEditor::AccountMapper& mapper)
    : account_(std::move(account)), mapper_(mapper)
{
}

IncomingMailAccountEditor::~IncomingMailAccountEditor() = default;

void IncomingMailAccountEditor::AttachView(View& view)
{
    // Only the pointer is kept, so a view must detach before it is destroyed.
    views_.push_back(&view);
}

void IncomingMailAccountEditor::DetachView(View& view)
{
    const auto found = std::find(views_.begin(), views_.end(), &view);
    if (found != views_.end())
        views_.erase(found);
}

void IncomingMailAccountEditor::UpdateViews()
{
    // Iterates over a copy, so a view that attaches or detaches during its update does not disturb
    // the loop.
    const std::vector<View*> views = views_;
    for (View* view : views)
        UpdateView(*view);
}

void IncomingMailAccountEditor::UpdateView(View& view)
{
    // A type without the configurator has its host and port, or its address, fixed or derived, so
    // the view may only show them.
    const bool fixedHost = !dynamic_cast<ReceiveDaemon::HostConfigurator*>(account_.get());
    const bool derivedAddress = !dynamic_cast<ReceiveDaemon::EmailAddressConfigurator*>(account_.get());
    const int mode = account_->GetMode();
    view.SetAccountTypes(ReceiveDaemon::GetAccountTypeNames(), ReceiveDaemon::GetAccountTypeName(*account_));
    view.SetHostNameReadOnly(fixedHost);
    view.SetPortReadOnly(fixedHost);
    view.SetEmailAddressReadOnly(derivedAddress);
    view.SetHostName(account_->GetHostName());
    view.SetLogin(account_->GetLogin());
    view.SetPort(account_->GetPort());
    view.SetEmailAddress(account_->GetEmailAddress());
    view.SetPassword(account_->GetPassword());
    // The view shows the time the receiver will wait, also where the account stores 0 for it.
    view.SetTimeout(
        ReceiveDaemon::Implementation::PopReceiver::EffectiveTimeout(account_->GetTimeout()));
    view.SetDisplayName(account_->GetDisplayName());
    // The second flag is the inverse of its mode bit: KeepUnrecognised alone shows as leaving
    // copies except of triggering messages, both bits as leaving all of them.
    view.SetLeaveCopies(mode & Account::KeepUnrecognised, !(mode & Account::KeepRecognised));
    view.SetForwardUnhandled(mode & Account::ForwardUnrecognised);
    view.SetForwardAddressList(account_->GetForwardAddressList());
}

void IncomingMailAccountEditor::UpdateTestState()
{
    // Blanks count as missing here. The password is not required.
    const bool canTest = !IsBlank(account_->GetEmailAddress()) &&
                         !IsBlank(account_->GetHostName()) && !IsBlank(account_->GetLogin());
    const std::vector<View*> views = views_;
    for (View* view : views)
        view->EnableTest(canTest);
}

void IncomingMailAccountEditor::SetEmailAddress(const std::string& text)
{
    // For a type without a settable address the edit is dropped without an error. Otherwise just
    // the address that EmailAddress reads from the text is stored.
    if (auto* settable = dynamic_cast<ReceiveDaemon::EmailAddressConfigurator*>(account_.get()))
        settable->SetEmailAddress(EmailAddress(text).GetAddress());
    UpdateTestState();
}

void IncomingMailAccountEditor::SetHostName(const std::string& text)
{
    if (auto* settable = dynamic_cast<ReceiveDaemon::HostConfigurator*>(account_.get()))
        settable->SetHostName(text);
    UpdateTestState();
}

void IncomingMailAccountEditor::SetPort(int port)
{
    if (auto* settable = dynamic_cast<ReceiveDaemon::HostConfigurator*>(account_.get()))
        settable->SetPort(port);
    UpdateTestState();
}

void IncomingMailAccountEditor::SetLogin(const std::string& text)
{
    account_->SetLogin(text);
    UpdateTestState();
    // The address is read back after the login is set, because an account type may derive it from
    // the login; the views would otherwise show the old one.
    const std::string address = account_->GetEmailAddress();
    const std::vector<View*> views = views_;
    for (View* view : views)
        view->SetEmailAddress(address);
}

void IncomingMailAccountEditor::SetPassword(const std::string& text)
{
    account_->SetPassword(text);
    UpdateTestState();
}

void IncomingMailAccountEditor::SetDisplayName(const std::string& text)
{
    account_->SetDisplayName(text);
    UpdateTestState();
}

void IncomingMailAccountEditor::SetTimeout(int seconds)
{
    account_->SetTimeout(seconds);
    UpdateTestState();
}

void IncomingMailAccountEditor::SetForwardAddressList(const std::string& text)
{
    account_->SetForwardAddressList(text);
    UpdateTestState();
}

void IncomingMailAccountEditor::SetForwardUnhandled(bool forward)
{
    const int mode = account_->GetMode();
    // Changes this one bit and keeps the others, since the mode also carries the leave-copies
    // choice.
    account_->SetMode(forward ? mode | Account::ForwardUnrecognised
                              : mode & ~Account::ForwardUnrecognised);
    UpdateTestState();
}

// Maps two check boxes to two mode bits: not leaving clears both, leaving all but the triggering
// messages sets only KeepUnrecognised, and leaving everything sets both. When leave is false the
// second flag has no effect.
void IncomingMailAccountEditor::SetLeaveCopies(bool leave, bool doNotLeaveTriggering)
{
    int mode = account_->GetMode();
    if (!leave)
        mode &= ~(Account::KeepUnrecognised | Account::KeepRecognised);
    else if (doNotLeaveTriggering)
        mode = (mode | Account::KeepUnrecognised) & ~Account::KeepRecognised;
    else
        mode |= Account::KeepUnrecognised | Account::KeepRecognised;
    account_->SetMode(mode);
    UpdateTestState();
}

std::int64_t IncomingMailAccountEditor::AccountId() const
{
    const auto* stored = dynamic_cast<const ReceiveDaemon::Implementation::AccountImpl*>(account_.get());
    // -1 stands for an account that is not an AccountImpl and so has no id.
    return stored ? stored->GetId() : -1;
}

// Swaps the account for one of another type. The replacement is complete before it takes over, so
// an unknown type or a failing copy leaves the current account in place. The views are not told;
// the caller has to run UpdateViews to refresh the fields and their read-only state.
void IncomingMailAccountEditor::SetAccountType(const std::string& name)
{
    std::unique_ptr<Account> replacement = mapper_.CreateAccount(name);
    if (!replacement)
        throw EditorException("Unsupported incoming mail account type.");
    // The new object takes over the id, so that IsDisplayNameUnique still recognises the account
    // as itself and does not report its own name as taken.
    if (auto* stored = dynamic_cast<ReceiveDaemon::Implementation::AccountImpl*>(replacement.get()))
        stored->SetId(AccountId());
    replacement->CopyFrom(*account_);
    account_ = std::move(replacement);
}

bool IncomingMailAccountEditor::IsDisplayNameUnique()
{
    const std::u32string name = FoldCase(account_->GetDisplayName());
    const std::int64_t ownId = AccountId();
    bool unique = true;
    // Compares with the accounts the mapper supplies, leaving out the one with the same id.
    // Objects that are not an AccountImpl are not compared.
    ReceiveDaemonEditor::ForEachAccount(mapper_, [&](Account& other) {
        const auto* stored = dynamic_cast<const ReceiveDaemon::Implementation::AccountImpl*>(&other);
        if (stored && stored->GetId() != ownId && FoldCase(other.GetDisplayName()) == name)
            unique = false;
    });
    return unique;
}

// Runs the checks in order and lets the view decide on each problem: false stops at once, true
// accepts it and goes on to the next check. Fields the account type does not let the user set are
// not checked here.
bool IncomingMailAccountEditor::Validate(View& view)
{
    if (dynamic_cast<ReceiveDaemon::EmailAddressConfigurator*>(account_.get()) &&
        account_->GetEmailAddress().empty() && !view.OnEmailAddressMissing())
        return false;
    if (dynamic_cast<ReceiveDaemon::HostConfigurator*>(account_.get()) &&
        account_->GetHostName().empty() && !view.OnHostNameMissing())
        return false;
    // Only an empty login is reported; one made of blanks passes here, although it disables the
    // test.
    if (account_->GetLogin().empty() && !view.OnLoginMissing())
        return false;
    if (!IsDisplayNameUnique() && !view.OnDisplayNameNotUnique())
        return false;
    try {
        account_->Validate();
    } catch (const std::runtime_error& error) {
        // This is the last check, so the view's answer is the result. Exceptions not derived from
        // std::runtime_error go on to the caller.
        return view.OnAccountInvalid(error.what());
    }
    return true;
}

// Does not validate by itself; a caller that wants the checks runs Validate first.
void IncomingMailAccountEditor::Save()
{
    account_->Save();
}

void IncomingMailAccountEditor::TestConnection()
{
    // Runs on the account being edited, so values not yet saved are the ones tested; an exception
    // goes to the caller.
    account_->TestConnection();
}
