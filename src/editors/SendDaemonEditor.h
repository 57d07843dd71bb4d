// The presenters of the list of outgoing accounts ("outgoing mail servers"): the send daemon's
// account folders. They list the ids, answer a display name and whether an id still names an
// account, hand out an editor for a new or an existing account, delete accounts, and tell the
// attached views when the list must be shown again. Nothing is cached: every call sees the send
// daemon's current accounts.
#pragma once

#include "editors/SendDaemonAccountEditor.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace JobDaemon {
class DeliveryThrottle;
}

class SendDaemonEditor {
public:
    class View {
    public:
        virtual void SetAccounts(const std::vector<std::string>& /*ids*/) {}

    protected:
        ~View() = default;
    };

    explicit SendDaemonEditor(SendDaemon::CSendDaemon& sendDaemon);
    virtual ~SendDaemonEditor() = default;
    SendDaemonEditor(const SendDaemonEditor&) = delete;
    SendDaemonEditor& operator=(const SendDaemonEditor&) = delete;

    void AttachView(View& view);
    void DetachView(View& view);

    // In the send daemon's order; empty when it cannot list them.
    std::vector<std::string> GetAccountIds() const;
    // Every attached view, in attachment order, receives the ids read once.
    void Refresh();
    bool HasAccount(const std::string& id) const;
    // Throws the EditorException of loading the account.
    std::string GetAccountDisplayName(const std::string& id) const;

    virtual std::unique_ptr<SendDaemonAccountEditor>
    MakeAccountEditor(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon);
    std::unique_ptr<SendDaemonAccountEditor> EditAccount(const std::string& id);
    // A new "SMTP Server" account; nothing is stored before the editor saves.
    std::unique_ptr<SendDaemonAccountEditor> CreateAccountEditor();
    // Unregisters the account; EditorException with the send daemon's reason. Jobs and lists
    // that name it are the caller's concern; no refresh.
    void DeleteAccount(const std::string& id);

    SendDaemon::CSendDaemon& GetSendDaemon() const { return sendDaemon_; }

protected:
    void ForEachView(const std::function<void(View&)>& function);

private:
    SendDaemon::CSendDaemon& sendDaemon_;
    std::vector<View*> views_;
};

// The list presenter of every window: its account editors also edit the sending limits.
class OutgoingMailSettingsEditor : public SendDaemonEditor {
public:
    OutgoingMailSettingsEditor(SendDaemon::CSendDaemon& sendDaemon,
                               JobDaemon::DeliveryThrottle& throttle);

    // Always an OutgoingMailAccountEditor.
    std::unique_ptr<SendDaemonAccountEditor>
    MakeAccountEditor(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon) override;

private:
    JobDaemon::DeliveryThrottle& throttle_;
};
