// The sending side of a list's mail settings (or of a broadcast's delivery options): an ordered
// choice of outgoing servers, the first the primary. Where the choice goes on Commit is the
// commit target's business: for a list, the list's record. It is also a presenter over the
// outgoing accounts, so the Mail Settings sheet can take it.
#pragma once

#include "datalayer/CMailingList.h"
#include "editors/SendDaemonEditor.h"
#include "utility/text/StringList.h"

#include <optional>
#include <string>
#include <vector>

class ListOutgoingMailSettingsEditor : public OutgoingMailSettingsEditor {
public:
    class View : public SendDaemonEditor::View {
    public:
        virtual void SetServers(const std::vector<std::string>& /*allNames*/,
                                const std::vector<std::string>& /*selectedNames*/)
        {
        }
        // False fails the validation; the view records its message first.
        virtual bool OnServerMissing() { return true; }

    protected:
        ~View() = default;
    };

    class CommitTarget {
    public:
        virtual void Commit(const StringList& ids) = 0;

    protected:
        ~CommitTarget() = default;
    };

    // Stores the ids in the list's record, joined by single blanks.
    class MailingListCommitTarget final : public CommitTarget {
    public:
        explicit MailingListCommitTarget(const DataLayer::CMailingList& list) : list_(list) {}
        void Commit(const StringList& ids) override;

    private:
        DataLayer::CMailingList list_;
    };

    static constexpr const char* kNone = "(none)";

    // The list's ids, split at blanks, tabs, line feeds, commas and semicolons.
    ListOutgoingMailSettingsEditor(bool changed, const DataLayer::CMailingList& list,
                                   SendDaemon::CSendDaemon& sendDaemon,
                                   JobDaemon::DeliveryThrottle& throttle);
    ListOutgoingMailSettingsEditor(bool changed, StringList selectedIds, CommitTarget& target,
                                   SendDaemon::CSendDaemon& sendDaemon,
                                   JobDaemon::DeliveryThrottle& throttle);

    std::vector<std::string> GetServerNames() const;
    // The names of the selected servers that still exist.
    std::vector<std::string> GetSelectedServerNames() const;
    // Each name selects the first server of that name; "(none)" and unknown names add nothing.
    void SetSelectedServers(const std::vector<std::string>& names);
    // A new list sending through none takes the only server there is; with none or several the
    // person chooses.
    void ChooseTheOnlyServer();
    const StringList& GetSelectedIds() const { return selectedIds_; }
    void UpdateViews();
    bool Validate(View& view) const;
    void Commit();
    bool IsModified() const { return changed_; }

private:
    std::optional<MailingListCommitTarget> listTarget_;
    CommitTarget* target_;
    StringList selectedIds_;
    bool changed_;
};
