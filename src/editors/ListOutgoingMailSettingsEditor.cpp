/*
 * Holds the ordered ids of the outgoing servers chosen for a list or another target, and
 * translates between those ids and the display names that views work with. Setters replace the
 * selection in memory; Commit hands it to the target, which is either the editor's own or one the
 * caller supplies. Ids of deleted servers stay in the selection but have no name to show, so
 * Validate works on the ids and not on the names.
 */
#include "editors/ListOutgoingMailSettingsEditor.h"

void ListOutgoingMailSettingsEditor::MailingListCommitTarget::Commit(const StringList& ids)
{
    list_.SetOutgoingAccountIds(ids.Join(" ", "%1%"));
}

// target_ points into this object's own listTarget_, which therefore has to be declared, and so
// built, before it.
ListOutgoingMailSettingsEditor::ListOutgoingMailSettingsEditor(
    bool changed, const DataLayer::CMailingList& list, SendDaemon::CSendDaemon& sendDaemon,
    JobDaemon::DeliveryThrottle& throttle)
    : OutgoingMailSettingsEditor(sendDaemon, throttle), listTarget_(std::in_place, list),
      target_(&*listTarget_),
      selectedIds_(list.GetOutgoingAccountIds(), StringList::kUserSeparators, true),
      changed_(changed)
{
}

// listTarget_ stays empty here; the caller owns the target and must keep it alive until the last
// Commit.
ListOutgoingMailSettingsEditor::ListOutgoingMailSettingsEditor(
    bool changed, StringList selectedIds, CommitTarget& target, SendDaemon::CSendDaemon& sendDaemon,
    JobDaemon::DeliveryThrottle& throttle)
    : OutgoingMailSettingsEditor(sendDaemon, throttle), target_(&target),
      selectedIds_(std::move(selectedIds)), changed_(changed)
{
}

std::vector<std::string> ListOutgoingMailSettingsEditor::GetServerNames() const
{
    std::vector<std::string> names{kNone};
    for (const std::string& id : GetAccountIds())
        names.push_back(GetAccountDisplayName(id));
    return names;
}

void ListOutgoingMailSettingsEditor::ChooseTheOnlyServer()
{
    const auto ids = GetAccountIds();
    // The test is on names, so a selection made up only of deleted servers counts as empty and
    // gives way to the single existing one.
    if (!GetSelectedServerNames().empty() || ids.size() != 1)
        return;
    selectedIds_ = StringList();
    selectedIds_.Add(ids.front(), false);
    changed_ = true;
}

std::vector<std::string> ListOutgoingMailSettingsEditor::GetSelectedServerNames() const
{
    std::vector<std::string> names;
    for (const std::string& id : selectedIds_.Items()) {
        try {
            names.push_back(GetAccountDisplayName(id));
        } catch (const std::exception&) {
            // A server deleted elsewhere: it stays selected, and validation asks about it.
        }
    }
    return names;
}

void ListOutgoingMailSettingsEditor::SetSelectedServers(const std::vector<std::string>& names)
{
    // The selection is rebuilt in the order of the names, which makes the first matched name the
    // primary server.
    selectedIds_ = StringList();
    const std::vector<std::string> ids = GetAccountIds();
    for (const std::string& name : names) {
        for (const std::string& id : ids) {
            std::string shown;
            try {
                shown = GetAccountDisplayName(id);
            } catch (const std::exception&) {
                // A server whose name cannot be read is passed over, so the remaining ones can
                // still match.
                continue;
            }
            if (shown == name) {
                selectedIds_.Add(id, false);
                break;
            }
        }
    }
    changed_ = true;
}

void ListOutgoingMailSettingsEditor::UpdateViews()
{
    // Refresh comes before the names are gathered; both lists are then built once, so the views
    // receive the same state.
    Refresh();
    const std::vector<std::string> selected = GetSelectedServerNames();
    const std::vector<std::string> all = GetServerNames();
    ForEachView([&](SendDaemonEditor::View& plain) {
        if (auto* view = dynamic_cast<View*>(&plain))
            view->SetServers(all, selected);
    });
}

bool ListOutgoingMailSettingsEditor::Validate(View& view) const
{
    if (selectedIds_.IsEmpty() && !view.OnServerMissing())
        return false;
    // The view is asked once for each id without an account: with three ids, two of them gone, it
    // is asked twice if it answers true the first time.
    for (const std::string& id : selectedIds_.Items())
        if (!HasAccount(id) && !view.OnServerMissing())
            return false;
    return true;
}

void ListOutgoingMailSettingsEditor::Commit()
{
    target_->Commit(selectedIds_);
    // Reached only if the target did not throw, so a failed commit still counts as changed.
    changed_ = false;
}
