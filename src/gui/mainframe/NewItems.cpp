/*
 * Builds the creatable items and keeps track of which one is chosen. An item wraps a callback, and
 * CreateSelected runs the callback of the item at selection_. Items are addressed by their
 * position in items_, so they have to be added before SetInitialSelection can find them, and
 * before Start passes them to the view.
 */
#include "gui/mainframe/NewItems.h"

#include "utility/runtime/ZqkException.h"

#include <algorithm>

CNewItemOfAction::CNewItemOfAction(std::string name, std::string description, int iconId,
                                   std::function<void()> create, CMainFrameView* view)
    : name_(std::move(name)), description_(std::move(description)), iconId_(iconId),
      create_(std::move(create)), view_(view)
{
}

std::shared_ptr<CNewItem> MakeNewSimpleAutoresponder(std::function<void()> create,
                                                     CMainFrameView* view)
{
    return std::make_shared<CNewItemOfAction>(
        "Autoresponder",
        "An autoresponder works like an answering machine; it replies to incoming mail messages.",
        372, std::move(create), view);
}

std::shared_ptr<CNewItem> MakeNewMailingList(std::function<void()> create, CMainFrameView* view)
{
    return std::make_shared<CNewItemOfAction>(
        "Mailing List / Follow-up Machine",
        "A mailing list contains a list of people who subscribed to receive information from you. "
        "You can set it up to let people subscribe and unsubscribe on demand.\n\nMailing lists "
        "have the ability to send automatic scheduled messages with predefined intervals between "
        "each subsequent message.",
        373, std::move(create), view);
}

// No view is passed, so GetView() returns null for this item.
std::shared_ptr<CNewItem> MakeNewBroadcast(std::function<void()> compose)
{
    return std::make_shared<CNewItemOfAction>(
        "Message to Subscribers",
        "An email message you can send to one or more existing mailing lists.", 367,
        std::move(compose));
}

void CNewItemEditor::SetInitialSelection(const std::shared_ptr<CNewItem>& item)
{
    auto found = std::find(items_.begin(), items_.end(), item);
    // A null item gives -1 even if the list were to hold a null pointer. With items A and B,
    // passing B gives 1.
    initialSelection_ = item && found != items_.end() ? int(found - items_.begin()) : -1;
    selection_ = initialSelection_;
}

void CNewItemEditor::Start()
{
    // Without a view this does nothing; the selection set earlier remains usable by
    // CreateSelected.
    if (view_)
        view_->Show(items_, initialSelection_);
}

void CNewItemEditor::Select(int index)
{
    if (index == -1) {
        selection_ = -1;
        if (view_)
            view_->ShowDescription(kNoSelection);
        return;
    }
    if (view_ && index >= 0 && index < int(items_.size()))
        view_->ShowDescription(items_[std::size_t(index)]->GetDescription());
    // An index out of range is stored as well, without a description being shown; GetSelected then
    // throws for it.
    selection_ = index;
}

std::shared_ptr<CNewItem> CNewItemEditor::GetSelected() const
{
    if (selection_ < 0 || selection_ >= int(items_.size()))
        ThrowZqkException("No item selected.", 0);
    return items_[std::size_t(selection_)];
}

void CNewItemEditor::CreateSelected()
{
    // GetSelected throws before anything is created when the selection is not valid.
    GetSelected()->Create();
}
