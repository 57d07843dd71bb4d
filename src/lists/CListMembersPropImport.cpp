// The Subscribers page as host of the import dialog, the import from other lists, and the save
// when the sheet is confirmed; the presenter lent to the workers of an import, the save and the
// export.
#include "lists/CListMembersProp2.h"

#include "applydaemon/LeadSettings.h"
#include "datalayer/CRuleInMem.h"
#include "lists/ActionRecorderImpl.h"
#include "lists/MembersProgress.h"
#include "lists/MembersTableModel.h"
#include "utility/address/AddressCheck.h"
#include "utility/address/NameParts.h"
#include "utility/process/WaitProgress.h"
#include "utility/process/WaitPump.h"
#include "utility/process/WaitableThread.h"
#include "utility/runtime/MessageBox.h"
#include "utility/time/Clock.h"

#include <chrono>

void CListMembersProp2::ImportFromFile()
{
    sendConfirmations_ = false;
    if (ApplyDaemon::IsAddLeadConfirmed(list_)) {
        sendConfirmations_ =
            ShowMessageWithContent(
                window(), "Send emails to ask the new subscribers for confirmation?",
                "Click \"Yes\" if you want new subscribers to be initially inactive until they "
                "to a confirmation message (the program will send it automatically). Click "
                "\"No\" to make all new subscribers are active (no confirmation necessary).",
                MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    importAnswers_ = ReplaceAnswers();
    const std::string path = services_.chooseImportFile ? services_.chooseImportFile(window()) : "";
    if (path.empty() || !services_.runImportDialog)
        return;
    bool imported = false;
    try {
        imported = services_.runImportDialog(path, *this, window());
    } catch (...) {
        RefreshReport(); // members handed over before the error stay in the batch
        throw;
    }
    if (imported)
        RefreshReport();
}

std::vector<std::string> CListMembersProp2::GetRequiredFields()
{
    return {"Email"};
}

void CListMembersProp2::ManageFields(QWidget* parent)
{
    ManageSubscriberFields(parent ? parent : this);
}

void CListMembersProp2::ManageSubscriberFields(QWidget* parent)
{
    if (services_.manageFields) {
        MemberDaemon::MemberRecordCollection members = list_.GetMembers();
        services_.manageFields(members, parent);
    }
}

std::vector<std::string> CListMembersProp2::GetTargetFields()
{
    std::vector<std::string> fields{"Email", "First-Name", "Last-Name", "Full-Name"};
    for (const std::string& name : list_.GetMembers().GetCustomFieldNames())
        fields.push_back(name);
    return fields;
}

// Fields apply in the record's order, so "Full-Name" sets first and middle name and a
// "Last-Name" column, sorting after it, has the last word. An address that is none (a line end
// smuggling a header in, control characters, unreadable text) is refused before anything is kept.
// The member is handed on as views of the record's texts; only a member that replaces another
// becomes an object. During a run this runs on the run's worker.
std::string CListMembersProp2::ImportMember(const Import::RecordView& record)
{
    const std::string_view address = record.Find("Email");
    const std::string refusal = DescribeInvalidEmailAddress(address);
    if (!refusal.empty())
        return refusal;
    MemberDaemon::MemberValues& member = imported_.values;
    member.email = member.firstName = member.middleName = member.lastName = {};
    member.customFields.clear();
    for (std::size_t index = 0; index < record.fields->size(); ++index) {
        const std::string& field = (*record.fields)[index];
        const std::string_view value = record.values[index];
        if (field == "Email") {
            member.email = value;
        } else if (field == "Full-Name") {
            const StringList words = SplitNameWords(value);
            imported_.firstName = FirstNamePart(words);
            imported_.middleName = MiddleNamePart(words);
            imported_.lastName = LastNamePart(words);
            member.firstName = imported_.firstName;
            member.middleName = imported_.middleName;
            member.lastName = imported_.lastName;
        } else if (field == "First-Name") {
            member.firstName = value;
        } else if (field == "Last-Name") {
            member.lastName = value;
        } else if (!field.empty()) {
            member.customFields.emplace_back(field, value);
        }
    }
    member.active = !sendConfirmations_;
    member.modified = true;
    member.lastReplyAt = member.subscribedAt =
        imported_.batchTime ? *imported_.batchTime : Clock::Instance().Now();
    const bool added =
        importConfirm_ ? editor_->AddCopy(importConfirm_, member)
                       : editor_->AddCopy(MakeReplaceConfirmation(importAnswers_, window()), member);
    if (added && sendConfirmations_)
        confirmations_.AddRecipient(std::string(address));
    return {};
}

// A batch's members are stamped with one time, taken when it begins: the clock's time is the
// local time in whole seconds, which a batch hardly ever spans.
void CListMembersProp2::BeginImportBatch(const std::vector<std::string>& emails)
{
    imported_.batchTime = Clock::Instance().Now();
    editor_->PrefetchEmails(emails);
}

void CListMembersProp2::EndImportBatch()
{
    imported_.batchTime.reset();
    editor_->ForgetPrefetchedEmails();
}

// The replace question is asked on the GUI thread while the run's worker waits; once the run is
// cancelled it answers "no" unasked, and Cancel takes the run back anyway.
void CListMembersProp2::BeginImportRun(WorkerQuestions& questions)
{
    LendEditor();
    editor_->BeginAddRun();
    confirmationsBeforeImport_ = confirmations_.RecipientCount();
    importConfirm_ = [&questions, confirm = MakeReplaceConfirmation(importAnswers_, window())](
                         const MemberRowTexts& existing, const MemberRowTexts& added) {
        return questions.Ask([confirm, existing, added] { return confirm(existing, added) ? 1 : 0; },
                             0) == 1;
    };
}

void CListMembersProp2::FinishImportRun(bool keep)
{
    if (keep) {
        editor_->EndAddRun();
        return;
    }
    editor_->CancelAddRun();
    confirmations_.KeepFirstRecipients(confirmationsBeforeImport_);
}

void CListMembersProp2::EndImportRun()
{
    importConfirm_ = nullptr;
    editor_->EndAddRun(); // a run that failed before its worker finished it keeps its records
    TakeEditorBack();
}

void CListMembersProp2::ImportFromLists()
{
    std::vector<int> chosen;
    if (!services_.chooseSourceLists || !services_.chooseSourceLists(list_, window(), chosen))
        return;
    CWaitProgress step;
    step.Begin("Importing...", window(), 0, WaitBarEveryStep);
    ReplaceAnswers answers;
    const MembersEditor::Confirmation confirm = MakeReplaceConfirmation(answers, window());
    DataLayer::CMailingLists& lists = registry_.GetMailingLists();
    for (int index : chosen) {
        DataLayer::CMailingList source = lists.GetAt(index);
        if (!source.IsDeleted())
            ImportFromList(source, confirm);
    }
    RefreshReport();
}

// Members keep their own fields, subscription time and active flag; their follow-ups start
// again from the first of this list.
void CListMembersProp2::ImportFromList(DataLayer::CMailingList& source,
                                       const MembersEditor::Confirmation& confirm)
{
    MemberDaemon::MemberRecordCollection members = source.GetMembers();
    const std::vector<std::int32_t> ids = members.GetIds();
    CWaitProgress step;
    step.Begin("Importing from \"" + source.GetName() + "\"...", window(),
               static_cast<int>(ids.size()), WaitBarEveryStep);
    for (std::int32_t id : ids) {
        if (std::unique_ptr<MemberDaemon::MemberRecord> loaded = members.Load(id)) {
            std::shared_ptr<MemberDaemon::MemberRecord> member = std::move(loaded);
            followUps_.Restart(*member);
            editor_->Add(confirm, member);
        }
        step.Step(1, true);
    }
}

void CListMembersProp2::LendEditor()
{
    if (model_)
        model_->SetSnapshot(editor_->GetCachedRowTexts());
    viewDetached_ = report_ != nullptr; // a page not built yet is no view of the presenter
    if (viewDetached_)
        editor_->DetachView(this);
    editorLent_ = true;
}

// The rows the worker added show now, in one growth; a count the worker made shows too.
void CListMembersProp2::TakeEditorBack()
{
    editorLent_ = false;
    if (!viewDetached_)
        return;
    viewDetached_ = false;
    editor_->AttachView(this);
    model_->ClearSnapshot();
    SetRowCount(editor_->GetRowCount());
    ShowCount();
    if (isVisible())
        CountRowsOnWorker();
}

void CListMembersProp2::RunWithEditorOnWorker(
    const std::function<void(MembersEditor::Progress&)>& task)
{
    // Begun here, the step's window disables the sheet before the worker starts: no command and
    // no OK can reach the presenter while the worker has it.
    CWaitProgress working;
    working.Begin("Working...", window(), 0, WaitBarEveryStep);
    LendEditor();
    try {
        WaitableThread worker([&task, step = working.Handle()] {
            WorkerStepProgress progress(step);
            task(progress);
        });
        worker.Wait(RunWaitPump, std::chrono::milliseconds(20)); // a frame or so at most
    } catch (...) {
        TakeEditorBack();
        throw;
    }
    TakeEditorBack();
}

void CListMembersProp2::Commit()
{
    ActionRecorderImpl recorder(list_);
    RunWithEditorOnWorker(
        [this, &recorder](MembersEditor::Progress& progress) { editor_->Commit(progress, recorder); });
    if (confirmations_.HasRecipients())
        SendConfirmations();
}

void CListMembersProp2::SendConfirmations()
{
    CWaitProgress step;
    step.Begin("Replying with subscription confirmations", window(), 0, WaitBarEveryStep);
    DataLayer::CRuleInMem addLead;
    DataLayer::CRuleInMem finalize;
    ApplyDaemon::LoadAddLeadRules(list_, addLead, finalize);
    confirmations_.SetMessage(addLead.GetReplyMessage());
    WaitableThread sender([this] { confirmations_.SendAll(); });
    sender.Wait([] { PumpWaitMessages(); }, std::chrono::milliseconds(100));
}
