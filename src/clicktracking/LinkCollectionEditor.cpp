/*
 * Edits a working copy of the links while keeping selected_ at -1 or a valid index. Changes do not
 * redraw: the caller runs UpdateView afterwards.
 */
#include "clicktracking/LinkCollectionEditor.h"

namespace LinkTracker {

void CLinkCollectionEditor::UpdateView()
{
    if (view_)
        view_->Update(*this, selected_);
}

bool CLinkCollectionEditor::Select(int index)
{
    if (index < -1 || index >= links_.GetCount())
        return false;
    selected_ = index;
    return true;
}

CLink CLinkCollectionEditor::GetSelected() const
{
    return selected_ < 0 ? CLink() : links_.GetLink(selected_);
}

void CLinkCollectionEditor::SetSelected(const CLink& link)
{
    if (selected_ >= 0)
        links_.SetLink(selected_, link);
}

void CLinkCollectionEditor::Add(const CLink& link)
{
    links_.AddLink(link);
    selected_ = links_.GetCount() - 1;
}

void CLinkCollectionEditor::RemoveSelected()
{
    if (selected_ < 0)
        return;
    links_.RemoveLinkAt(selected_);
    // The follower has moved into the same index. Removing index 2 of 3 leaves 1 selected;
    // removing the only link leaves -1.
    if (selected_ >= links_.GetCount())
        selected_ = links_.GetCount() - 1;
}

} // namespace LinkTracker
