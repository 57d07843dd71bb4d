// The outgoing mail servers chosen for a list or a broadcast, over the send daemon's accounts:
// the views show every account by name with "(none)" first and the chosen ones (a primary and
// optional further servers); the choice comes back as display names, is validated against the
// accounts that exist now and is committed as account ids.
//
// The least the Delivery Options dialog needs; the list property sheet's full presenter of the
// same name replaces it when it lands.
#pragma once

#include <string>
#include <vector>

namespace SendDaemon {
class CSendDaemon;
}

namespace SendDaemonEditor {

class View {
public:
    virtual ~View() = default;
    // All server names ("(none)" first) and the chosen ones in order.
    virtual void SetServers(const std::vector<std::string>& names,
                            const std::vector<std::string>& chosen) = 0;
    // Records the refusal of an empty or stale choice; false stops the validation.
    virtual bool ShowNoServerError() = 0;
};

} // namespace SendDaemonEditor

class ListOutgoingMailSettingsEditor {
public:
    using View = SendDaemonEditor::View;

    class CommitTarget {
    public:
        virtual ~CommitTarget() = default;
        virtual void SetOutgoingAccountIds(const std::vector<std::string>& accountIds) = 0;
    };

    static constexpr const char* kNoServer = "(none)";

    // The send daemon and the target are not owned and outlive the editor.
    ListOutgoingMailSettingsEditor(SendDaemon::CSendDaemon& sendDaemon,
                                   std::vector<std::string> accountIds, CommitTarget& target);

    void AttachView(View& view);
    void DetachView(View& view);
    // Reads the accounts afresh and shows them with the current choice in every view.
    void UpdateViews();

    // The choice from display names: each the first account of that name; "(none)" and names
    // of no account choose nothing.
    void SetServerNames(const std::vector<std::string>& displayNames);
    // False (after the view's error) when nothing is chosen or a chosen account no longer exists.
    bool Validate(View& view) const;
    // Hands the chosen ids to the target and clears the modified flag.
    void Commit();

    bool IsModified() const { return modified_; }
    const std::vector<std::string>& GetAccountIds() const { return accountIds_; }

private:
    struct Account {
        std::string id;
        std::string name;
    };
    std::vector<Account> ReadAccounts() const;

    SendDaemon::CSendDaemon& sendDaemon_;
    std::vector<std::string> accountIds_;
    CommitTarget& target_;
    std::vector<View*> views_;
    bool modified_ = false;
};
