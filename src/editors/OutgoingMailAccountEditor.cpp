/*
 * Forwards each operation to both base editors, the account's values first and the sending limits
 * second, so that callers can treat the two as one presenter.
 */
#include "editors/OutgoingMailAccountEditor.h"

OutgoingMailAccountEditor::OutgoingMailAccountEditor(const std::string& accountId,
                                                     SendDaemon::CSendDaemon& sendDaemon,
                                                     JobDaemon::DeliveryThrottle& throttle)
    : SendDaemonAccountEditor(accountId, sendDaemon), ThrottleEditor(accountId, throttle)
{
}

void OutgoingMailAccountEditor::AttachView(OutgoingMailAccountEditorView__& view)
{
    SendDaemonAccountEditor::AttachView(static_cast<SendDaemonAccountEditor::View&>(view));
    ThrottleEditor::AttachView(static_cast<ThrottleEditorView__&>(view));
}

void OutgoingMailAccountEditor::DetachView(OutgoingMailAccountEditorView__& view)
{
    SendDaemonAccountEditor::DetachView(static_cast<SendDaemonAccountEditor::View&>(view));
    ThrottleEditor::DetachView(static_cast<ThrottleEditorView__&>(view));
}

void OutgoingMailAccountEditor::UpdateViews()
{
    SendDaemonAccountEditor::UpdateViews();
    ThrottleEditor::UpdateViews();
}

void OutgoingMailAccountEditor::Save()
{
    SendDaemonAccountEditor::Save();
    // The id is read only now because saving may just have assigned it. If the account cannot be
    // saved, the exception skips this line and the limits stay uncommitted.
    Commit(GetAccountId());
}
