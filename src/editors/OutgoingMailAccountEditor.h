// The presenter of the outgoing account dialog: one account's values (SendDaemonAccountEditor)
// together with its sending limits (ThrottleEditor). Saving stores the account first, so that a
// new account's limits go under the id it has just received.
#pragma once

#include "editors/SendDaemonAccountEditor.h"
#include "editors/ThrottleEditor.h"

// The view of the account dialog and its pages: the account's values and its rule list.
class OutgoingMailAccountEditorView__ : public SendDaemonAccountEditor::View,
                                        public ThrottleEditorView__ {
};

class OutgoingMailAccountEditor : public SendDaemonAccountEditor, public ThrottleEditor {
public:
    OutgoingMailAccountEditor(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon,
                              JobDaemon::DeliveryThrottle& throttle);

    // A view of both parts; a view of one part attaches to that part alone.
    void AttachView(OutgoingMailAccountEditorView__& view);
    void DetachView(OutgoingMailAccountEditorView__& view);
    using SendDaemonAccountEditor::AttachView;
    using SendDaemonAccountEditor::DetachView;
    using ThrottleEditor::AttachView;
    using ThrottleEditor::DetachView;

    // The account's values to the account views, then the rules to the rule views.
    void UpdateViews();
    // The account, then its rules under the id it has now.
    void Save();
};
