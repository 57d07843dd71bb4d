// The modal sheet in which one mailing list or autoresponder is created or configured. It owns
// the pages the list's kind shows (ListSheetPages.h), builds every page before the user can press
// OK, and runs OK as one ordered sequence: show an invalid page, show progress, validate every
// page, then let every page store its part in page order. Cancel stores nothing.
#pragma once

#include "controls/PropertySheetExt.h"
#include "datalayer/CMailingList.h"
#include "lists/ListSheetPages.h"

#include <memory>
#include <string>
#include <vector>

class CListPropertyPage;
class QPushButton;

// What the Subscribers page offers the sheet's "Manage Subscriber Fields..." button.
class ISubscriberFieldsCommand {
public:
    virtual void ManageSubscriberFields() = 0;

protected:
    ~ISubscriberFieldsCommand() = default;
};

class CListPropertySheet : public CPropertySheetExt {
public:
    // Captioned "Autoresponder" or "Mailing List". Every page but Follow-ups starts modified on
    // a new list, so that OK stores the defaults even of pages never visited.
    CListPropertySheet(DataLayer::CMailingList list, QWidget* parent, int startPage, bool isNew,
                       const ListPageFactory& createPage = CreateListPage);
    ~CListPropertySheet() override;

    const DataLayer::CMailingList& List() const { return list_; }
    // The page shown for the slot; null when the sheet has none.
    CListPropertyPage* FindPage(ListPage page) const;
    // The page's place in the sheet, -1 when it has none.
    int IndexOf(const CListPropertyPage* page) const;

    // The first page (in page order) that may not be stored, or null.
    CListPropertyPage* FindInvalidPage() const;
    // The first page holding changes, or null.
    CListPropertyPage* FindModifiedPage() const;
    void ActivateInvalidPage();
    // With an invalid page: validates every page and answers whether all accept; else true.
    bool ValidateIfInvalid();
    CListPropertyPage* FindMailPage() const { return FindPage(ListPage::mail); }
    CListPropertyPage* FindSubscribersPage() const { return FindPage(ListPage::subscribers); }
    // Stores every page, in page order.
    void CommitAllPages();
    // With a modified Mail page, asks (Yes/No) whether to store it now. Yes stores a valid page
    // and answers true, or shows an invalid one; No shows the Mail page once the current command
    // is over. False unless stored; true at once when nothing needs storing.
    bool AskToSaveMailPage(const std::string& mainInstruction, const std::string& content);

    QPushButton* ManageFieldsButton() const { return manageFields_; }

protected:
    void showEvent(QShowEvent* event) override;
    void OnCommand(int id) override;

private:
    void AddListPage(const ListPageSlot& slot, std::unique_ptr<CListPropertyPage> page);
    void CreateManageFieldsButton();
    // Builds every page, the last first, so that each exists before OK and the first is current.
    void CreateAllPages();
    void OnOk();
    void Activate(CListPropertyPage* page);

    DataLayer::CMailingList list_;
    std::vector<std::pair<ListPage, CListPropertyPage*>> pages_; // owned by the tabs
    QPushButton* manageFields_ = nullptr;
    bool allPagesCreated_ = false;
};

// Opens the sheet modally over the list; true when the user confirmed it.
bool EditListInSheet(const DataLayer::CMailingList& list, int firstPage, bool isNew,
                     QWidget* owner);
