// The "Subscribers" page of a list's property sheet: every member of the list in a table, with
// adding, editing, deleting, finding, importing (from a file or from other lists), exporting,
// copying and moving to other lists, stopping follow-ups and choosing the next follow-up. The
// rules and the state live in the members presenter; the page asks the user what the commands
// need and writes the presenter's batch when the sheet is confirmed (Commit), on a worker while
// the window waits; the export, the finds and the records of an import file are handled on
// workers too.
// After a double opt-in import it then sends each new subscriber the list's confirmation
// request.
//
// The sheet adds it when the list has members and drives it through IsValid, IsModified and
// Commit; SetFollowUpsSource lets the page see the follow-ups page's unsaved follow-ups.
#pragma once

#include "controls/DeferredCallQueue.h"
#include "controls/DeferredCallTimer.h"
#include "datalayer/CFollowUp.h"
#include "datalayer/CMailingList.h"
#include "editors/MembersEditor.h"
#include "engine/EngineRegistry.h"
#include "fupdaemon/FollowUpInfo.h"
#include "gui/status/WorkerThreads.h"
#include "lists/CListPropertyPage.h"
#include "lists/CListPropertySheet.h"
#include "lists/ImportMembersHost.h"
#include "lists/OptInConfirmationSender.h"
#include "lists/ReplaceConfirmation.h"
#include "lists/SubscribersPageServices.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CPopUpMenuButton;
class CReportTable;
class CURLLink;
class MembersTableModel;
class QLabel;
class QMenu;
class QPushButton;
class QString;

class CListMembersProp2 : public CListPropertyPage,
                          public ISubscriberFieldsCommand,
                          public MembersEditorView,
                          public ImportMembersHost {
public:
    using FollowUpsSource = std::function<std::vector<DataLayer::CFollowUpInMem>()>;

    CListMembersProp2(DataLayer::CMailingList list, EngineRegistry& registry,
                      SubscribersPageServices services, QWidget* parent = nullptr);
    ~CListMembersProp2() override;

    bool IsModified() override { return editor_->IsModified(); }
    // Saves the batch on a worker, then sends the queued confirmation requests. The worker's
    // error is raised here.
    void Commit() override;

    // The follow-ups to show, possibly unsaved; without a source the list's stored ones.
    void SetFollowUpsSource(FollowUpsSource source) { followUpsSource_ = std::move(source); }
    void SynchronizeFollowUps();
    // The subscriber fields dialog over the list's members; then the fields are read again.
    void ManageSubscriberFields(QWidget* parent);
    // The sheet's "Manage Subscriber Fields..." button: the same over the sheet.
    void ManageSubscriberFields() override { ManageSubscriberFields(window()); }
    MembersEditor& Editor() { return *editor_; }

    // MembersEditorView.
    void SetRowCount(int count) override;
    void SetFollowUpNames(const std::vector<std::string>& names) override;
    void RowDeleted(int row) override;
    void ShowFirstMatch(int row, int matchCount) override;
    void ShowNextMatch(int row, int matchesLeft) override;
    void ShowNoMatch() override;
    void ShowNoMoreMatches() override;

    // ImportMembersHost.
    std::vector<std::string> GetRequiredFields() override;
    void ManageFields(QWidget* parent) override;
    std::vector<std::string> GetTargetFields() override;
    std::string ImportMember(const Import::RecordView& record) override;
    void BeginImportBatch(const std::vector<std::string>& emails) override;
    void EndImportBatch() override;
    void BeginImportRun(WorkerQuestions& questions) override;
    void FinishImportRun(bool keep) override;
    void EndImportRun() override;

protected:
    void BuildPage() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildButtons();
    QMenu* BuildImportMenu();
    QMenu* BuildActionsMenu();
    void AddActionsTo(QMenu& menu);
    void ShowContextMenu(const QPoint& position);
    void Defer(void (CListMembersProp2::*command)());
    void RefreshReport();
    // More rows after those shown (the count of a large list arrived).
    void GrowRows(int count);
    // Counts the list's stored members on a worker; the rows and the count follow when done.
    void CountRowsOnWorker();
    void TakeRowCount(const MembersEditor::RowCount& count);
    void ShowCount();
    void UpdateButtons();
    std::vector<int> SelectedRows() const;
    void RestoreSelection(const std::vector<int>& rows, int focused);

    void AddMember();
    void EditSelected();
    void EditRow(int row);
    void DeleteSelected();
    void DeleteInactive();
    void DeleteWith(void (MembersEditor::*withProgress)(const std::vector<int>&,
                                                        MembersEditor::Progress&));
    void StopFollowUps();
    void SelectNextFollowUp();
    void CopyToList();
    void MoveToList();
    void TransferToList(bool move);
    void ImportFromFile();
    void ImportFromLists();
    void ImportFromList(DataLayer::CMailingList& source, const MembersEditor::Confirmation& confirm);
    // The find runs on a worker while a window with Cancel shows; a cancelled find leaves the
    // selection and the matches of the find before as they were.
    void Find();
    void FindNext();
    // Runs the task on a worker with the presenter lent to it while a progress window (of that
    // object name) with Cancel shows; Cancel makes the task's progress throw at its next step.
    // False when Cancel stopped the task. The task's failure is raised here once the worker has
    // ended.
    bool RunCancellableWithEditorOnWorker(const char* windowName, const QString& title,
                                          const QString& text,
                                          const std::function<void(MembersEditor::Progress&)>& task);
    void Export();
    void SendConfirmations();
    // While a worker has the presenter (an import run, the save, the export), the table draws
    // the texts built before, the page hears nothing from the presenter and leaves it alone.
    void LendEditor();
    void TakeEditorBack();
    // Runs the task on a worker with the presenter lent to it, the wait window showing the
    // task's progress; the task's failure is raised here once the worker has ended.
    void RunWithEditorOnWorker(const std::function<void(MembersEditor::Progress&)>& task);

    DataLayer::CMailingList list_;
    EngineRegistry& registry_;
    SubscribersPageServices services_;
    FupDaemon::FollowUpInfoImpl followUps_;
    std::unique_ptr<MembersEditor> editor_;
    OptInConfirmationSender confirmations_;
    std::size_t confirmationsBeforeImport_ = 0;
    FollowUpsSource followUpsSource_;
    std::vector<std::string> followUpNames_;
    int rowCount_ = 0;
    DeferredCallQueue deferred_;
    DeferredCallTimer* timer_ = nullptr;
    bool sendConfirmations_ = false;
    // Lent to a worker: the rows grow once, when it is back (the view lays out all its rows at
    // every growth, which a growth per batch of an import would repeat hundreds of times).
    bool editorLent_ = false;
    bool viewDetached_ = false; // by LendEditor
    ReplaceAnswers importAnswers_;
    // The replace question of an import run, put through the run's questions.
    MembersEditor::Confirmation importConfirm_;
    // The member an import's record makes and the name parts of a full name, kept from record to
    // record for their room; and the time that stamps the members of the batch under way.
    struct ImportedMember {
        MemberDaemon::MemberValues values;
        std::string firstName;
        std::string middleName;
        std::string lastName;
        std::optional<boost::posix_time::ptime> batchTime;
    };
    ImportedMember imported_;

    bool countRunning_ = false;
    // Joined before the editor goes; the worker reads only the members file.
    WorkerThreads countWorker_;

    CReportTable* report_ = nullptr;
    MembersTableModel* model_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* edit_ = nullptr;
    CPopUpMenuButton* actions_ = nullptr;
    QMenu* actionsMenu_ = nullptr;
};
