/*
 * Passes requests about outgoing accounts on to the send daemon and turns its success flags into
 * an empty list, a bool or an exception. Both ways to get an account editor go through the virtual
 * MakeAccountEditor, so a derived class changes the editor's type in one place. Views are kept as
 * bare pointers, so a view must be detached before it is destroyed.
 */
#include "editors/SendDaemonEditor.h"

#include "editors/EditorException.h"
#include "editors/OutgoingAccountPresets.h"
#include "editors/OutgoingMailAccountEditor.h"
#include "senddaemon/SendDaemon.h"
#include "utility/runtime/LastError.h"

#include <algorithm>

SendDaemonEditor::SendDaemonEditor(SendDaemon::CSendDaemon& sendDaemon) : sendDaemon_(sendDaemon) {}

void SendDaemonEditor::AttachView(View& view)
{
    views_.push_back(&view);
}

void SendDaemonEditor::DetachView(View& view)
{
    // Erases one entry at most: a view attached twice stays attached once, and an unknown view
    // changes nothing.
    const auto found = std::find(views_.begin(), views_.end(), &view);
    if (found != views_.end())
        views_.erase(found);
}

std::vector<std::string> SendDaemonEditor::GetAccountIds() const
{
    std::vector<std::string> ids;
    // A failed listing drops whatever was already put into ids, so callers cannot tell it from
    // having no accounts.
    if (!sendDaemon_.GetAccountIds(ids))
        return {};
    return ids;
}

void SendDaemonEditor::Refresh()
{
    const std::vector<std::string> ids = GetAccountIds();
    ForEachView([&ids](View& view) { view.SetAccounts(ids); });
}

bool SendDaemonEditor::HasAccount(const std::string& id) const
{
    std::filesystem::path folder;
    return sendDaemon_.GetAccountFolder(id, folder);
}

std::string SendDaemonEditor::GetAccountDisplayName(const std::string& id) const
{
    return GetOutgoingAccountDisplayName(id, sendDaemon_);
}

std::unique_ptr<SendDaemonAccountEditor>
SendDaemonEditor::MakeAccountEditor(const std::string& accountId,
                                    SendDaemon::CSendDaemon& sendDaemon)
{
    return std::make_unique<SendDaemonAccountEditor>(accountId, sendDaemon);
}

std::unique_ptr<SendDaemonAccountEditor> SendDaemonEditor::EditAccount(const std::string& id)
{
    return MakeAccountEditor(id, sendDaemon_);
}

std::unique_ptr<SendDaemonAccountEditor> SendDaemonEditor::CreateAccountEditor()
{
    // The empty id is what makes the account editor start a new account.
    return MakeAccountEditor("", sendDaemon_);
}

void SendDaemonEditor::DeleteAccount(const std::string& id)
{
    // Cleared first, so that the exception cannot carry a message left by an earlier operation.
    ClearLastErrorMessage();
    if (!sendDaemon_.RemoveAccount(id))
        throw EditorException(GetLastErrorMessage());
}

void SendDaemonEditor::ForEachView(const std::function<void(View&)>& function)
{
    // A copy: a view may detach itself while it is told.
    const std::vector<View*> views = views_;
    // A view detached by another one during this loop is still called, so it must stay alive until
    // the loop ends.
    for (View* view : views)
        function(*view);
}

OutgoingMailSettingsEditor::OutgoingMailSettingsEditor(SendDaemon::CSendDaemon& sendDaemon,
                                                       JobDaemon::DeliveryThrottle& throttle)
    : SendDaemonEditor(sendDaemon), throttle_(throttle)
{
}

std::unique_ptr<SendDaemonAccountEditor>
OutgoingMailSettingsEditor::MakeAccountEditor(const std::string& accountId,
                                              SendDaemon::CSendDaemon& sendDaemon)
{
    return std::make_unique<OutgoingMailAccountEditor>(accountId, sendDaemon, throttle_);
}
