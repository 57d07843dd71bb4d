/*
 * Creates the pages planned for one list, keeps them in tab order and drives them when the user
 * presses OK. The constructor makes the page objects, the first show builds their controls, and
 * the other methods reach the pages through pages_. OnOk checks the pages before the first one
 * stores, so a refusal ends the sequence with nothing stored by it. AskToSaveMailPage and
 * CommitAllPages work outside that sequence and call Commit directly.
 */
#include "lists/CListPropertySheet.h"

#include "lists/CListPropertyPage.h"
#include "utility/log/Log.h"
#include "utility/process/WaitProgress.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/StringTable.h"

#include <QPushButton>
#include <QTimer>

// The base class is initialized before list_, so the caption reads list while it still holds its
// value. After that list is moved from, and the body must use list_.
CListPropertySheet::CListPropertySheet(DataLayer::CMailingList list, QWidget* parent,
                                       int startPage, bool isNew,
                                       const ListPageFactory& createPage)
    : CPropertySheetExt(list.IsAutoresponder() ? "Autoresponder" : "Mailing List",
                        GetStandardButtonCaptions(), parent, startPage),
      list_(std::move(list))
{
    setObjectName("listPropertySheet");
    for (const ListPageSlot& slot : ListSheetPlan(list_.IsAutoresponder(), list_.HasMembers())) {
        // Follow-ups are stored only when the user changed them, also on a new list.
        const bool startsModified = isNew && slot.page != ListPage::followUps;
        // The factory may return null for a slot. That page is then left out, and FindPage answers
        // null for it.
        if (std::unique_ptr<CListPropertyPage> page = createPage(slot.page, list_, startsModified))
            AddListPage(slot, std::move(page));
    }
    // The button looks up the Subscribers page, so it has to be created after the pages.
    if (!list_.IsAutoresponder())
        CreateManageFieldsButton();
}

CListPropertySheet::~CListPropertySheet() = default;

// pages_ and the tabs must grow together, because Activate passes a position in pages_ to
// SetActivePage as the tab index. The raw pointer is recorded before release() hands the page
// over.
void CListPropertySheet::AddListPage(const ListPageSlot& slot,
                                     std::unique_ptr<CListPropertyPage> page)
{
    page->setWindowTitle(slot.caption);
    page->SetSheet(this);
    pages_.emplace_back(slot.page, page.get());
    AddPage(page.release());
}

void CListPropertySheet::CreateManageFieldsButton()
{
    manageFields_ = new QPushButton("Manage Subscriber Fields...", this);
    manageFields_->setObjectName("manageSubscriberFields");
    manageFields_->setAutoDefault(false);
    // The cast goes from the page to an interface it may also implement. It gives null for a
    // missing page as well as for a page without the command, and either way the button stays
    // disabled.
    auto* command = dynamic_cast<ISubscriberFieldsCommand*>(FindSubscribersPage());
    manageFields_->setEnabled(command != nullptr);
    connect(manageFields_, &QPushButton::clicked, this, [command] {
        if (command)
            command->ManageSubscriberFields();
    });
    AddLeftButton(manageFields_);
}

CListPropertyPage* CListPropertySheet::FindPage(ListPage page) const
{
    for (const auto& [slot, object] : pages_)
        if (slot == page)
            return object;
    return nullptr;
}

int CListPropertySheet::IndexOf(const CListPropertyPage* page) const
{
    for (std::size_t index = 0; index < pages_.size(); ++index)
        if (pages_[index].second == page)
            return static_cast<int>(index);
    return -1;
}

// The pages are asked anew on each call, and IsValid may read a page's controls, so the answer
// follows what is on screen.
CListPropertyPage* CListPropertySheet::FindInvalidPage() const
{
    for (const auto& [slot, page] : pages_)
        if (!page->IsValid())
            return page;
    return nullptr;
}

CListPropertyPage* CListPropertySheet::FindModifiedPage() const
{
    for (const auto& [slot, page] : pages_)
        if (page->IsModified())
            return page;
    return nullptr;
}

void CListPropertySheet::Activate(CListPropertyPage* page)
{
    if (page)
        SetActivePage(IndexOf(page));
}

void CListPropertySheet::ActivateInvalidPage()
{
    Activate(FindInvalidPage());
}

bool CListPropertySheet::ValidateIfInvalid()
{
    return FindInvalidPage() ? ValidatePages() : true;
}

// Calling Commit instead of OnSheetOk skips the validity check, and also writes pages whose
// OnSheetOk would store only on a change.
void CListPropertySheet::CommitAllPages()
{
    for (const auto& [slot, page] : pages_)
        page->Commit();
}

bool CListPropertySheet::AskToSaveMailPage(const std::string& mainInstruction,
                                           const std::string& content)
{
    CListPropertyPage* mail = FindMailPage();
    if (!mail || !mail->IsModified())
        return true;
    if (ShowMessageWithContent(this, mainInstruction, content, MB_ICONQUESTION | MB_YESNO) !=
        IDYES) {
        // With this as the context object, Qt drops the pending call if the sheet is destroyed
        // first.
        QTimer::singleShot(0, this, [this] { Activate(FindMailPage()); });
        return false;
    }
    if (!mail->IsValid()) {
        Activate(mail);
        return false;
    }
    // Only the Mail page has to be valid here; an invalid page elsewhere does not stop the store,
    // unlike in the default OnSheetOk.
    mail->Commit();
    return true;
}

void CListPropertySheet::showEvent(QShowEvent* event)
{
    // A sheet can be hidden and shown again; the flag limits the building to the first time.
    if (!allPagesCreated_) {
        allPagesCreated_ = true;
        CreateAllPages();
    }
    CPropertySheetExt::showEvent(event);
}

void CListPropertySheet::CreateAllPages()
{
    setUpdatesEnabled(false);
    for (auto page = pages_.rbegin(); page != pages_.rend(); ++page)
        page->second->EnsureBuilt();
    setUpdatesEnabled(true);
}

void CListPropertySheet::OnCommand(int id)
{
    if (id == kSheetOkId)
        OnOk();
    else
        CPropertySheetExt::OnCommand(id);
}

void CListPropertySheet::OnOk()
{
    CWaitProgress applying;
    // Progress begins only when no page is invalid and at least one has changes. An invalid page
    // is brought to the front before ValidatePages runs.
    if (CListPropertyPage* invalid = FindInvalidPage())
        Activate(invalid);
    else if (FindModifiedPage())
        applying.BeginFromResource(StringId::ApplyingChanges, this, 0, WaitBarEveryStep);
    if (!ValidatePages())
        return;
    // A page that is invalid yet names no reason would otherwise close the sheet unsaved.
    if (CListPropertyPage* silent = FindInvalidPage()) {
        WriteLog(LogLevel::Error,
                 "The \"%s\" page of the list's sheet refused OK without a message; nothing was "
                 "saved.",
                 silent->windowTitle().toUtf8().constData());
        Activate(silent);
        return;
    }
    // The default OnSheetOk checks the whole sheet again before it commits. If storing one page
    // made another invalid, later pages that use the default would not be stored.
    for (const auto& [slot, page] : pages_)
        page->OnSheetOk();
    // A sheet without changes never began the progress, hence the test. It ends before accept()
    // closes the window it was begun on.
    if (applying.IsActive())
        applying.End();
    accept();
}

bool EditListInSheet(const DataLayer::CMailingList& list, int firstPage, bool isNew,
                     QWidget* owner)
{
    CListPropertySheet sheet(list, owner, firstPage, isNew);
    return sheet.exec() == QDialog::Accepted;
}
