// "Mail Settings": the incoming accounts ("Incoming Mail") next to the outgoing servers
// ("Outgoing Mail"). The sheet stores nothing itself: each page stores its changes when their
// account dialog closes with OK, and the caller refreshes its own presenters after OK.
#pragma once

#include "controls/PropertyPageExt.h"
#include "controls/PropertySheetExt.h"
#include "datalayer/CMailingList.h"
#include "editors/ReceiveDaemonEditor.h"
#include "mailaccounts/ListMailPage.h"

#include <vector>

class COutgoingMailAccountsPage;
class OutgoingMailSettingsEditor;
class QListWidget;
class QPushButton;

namespace JobDaemon {
class JobManager;
}

class CIncomingMailAccountsPage : public CPropertyPageExt, public ReceiveDaemonEditor::View {
public:
    explicit CIncomingMailAccountsPage(ReceiveDaemonEditor& editor, QWidget* parent = nullptr);
    ~CIncomingMailAccountsPage() override;

    void SetAccounts(const std::vector<std::int64_t>& ids) override;

    void OnAdd();
    void OnEdit();
    void OnDelete();

protected:
    void BuildPage() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The row of the first selected account; -1 when none is selected.
    int SelectedRow() const;

    ReceiveDaemonEditor& editor_;
    std::vector<std::int64_t> ids_;
    QListWidget* accounts_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* delete_ = nullptr;
};

class CMailAccountsDialog : public CPropertySheetExt {
public:
    // Start page 0 is "Incoming Mail", 1 "Outgoing Mail".
    CMailAccountsDialog(ReceiveDaemonEditor& incoming, OutgoingMailSettingsEditor& outgoing,
                        JobDaemon::JobManager& jobs, const DataLayer::CMailingLists& lists,
                        QWidget* parent, int startPage);
};

// The opener a list's Mail page is given: the sheet over the page's presenters and the stores.
CListMailProp::MailSettingsOpener MakeMailSettingsOpener(JobDaemon::JobManager& jobs,
                                                         const DataLayer::CMailingLists& lists);
