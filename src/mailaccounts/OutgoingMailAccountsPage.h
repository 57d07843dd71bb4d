// "Outgoing Mail": the outgoing mail servers, with adding, editing and deleting. Jobs and lists
// name their servers by id, so deleting one first makes the user choose a replacement, rewrites
// every job and list to it on a worker thread, and only then removes the account. The list is
// shown again on the GUI thread once the worker has ended.
#pragma once

#include "controls/PropertyPageExt.h"
#include "datalayer/CMailingList.h"
#include "editors/SendDaemonEditor.h"

#include <string>
#include <vector>

class OutgoingMailSettingsEditor;
class QListWidget;
class QPushButton;

namespace JobDaemon {
class JobManager;
}

class COutgoingMailAccountsPage : public CPropertyPageExt, public SendDaemonEditor::View {
public:
    COutgoingMailAccountsPage(OutgoingMailSettingsEditor& editor, JobDaemon::JobManager& jobs,
                              DataLayer::CMailingLists lists, QWidget* parent = nullptr);
    ~COutgoingMailAccountsPage() override;

    void SetAccounts(const std::vector<std::string>& ids) override;

    void OnAdd();
    void OnEdit();
    void OnDelete();

protected:
    void BuildPage() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The account dialog over the editor; the list is shown again after OK.
    void EditWithDialog(SendDaemonAccountEditor& editor);
    // The replacement's id, "" when the user cancelled the choice.
    std::string ChooseReplacement(const std::string& deletedId);
    // Rewrites jobs and lists and removes the account, on a worker; true when it was removed.
    void DeleteOnWorker(const std::string& deletedId, const std::string& replacementId);

    OutgoingMailSettingsEditor& editor_;
    JobDaemon::JobManager& jobs_;
    DataLayer::CMailingLists lists_;
    std::vector<std::string> ids_;
    QListWidget* servers_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* edit_ = nullptr;
};
