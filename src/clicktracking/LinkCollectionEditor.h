// Presenter of the list of tracked links: a working copy of the links and the selected one.
#pragma once

#include "clicktracking/LinkCollection.h"

namespace LinkTracker {

class CLinkCollectionEditor {
public:
    class IView {
    public:
        virtual ~IView() = default;
        virtual void Update(const CLinkCollectionEditor& editor, int selected) = 0;
    };

    CLinkCollectionEditor() = default;
    explicit CLinkCollectionEditor(CLinkCollection links) : links_(std::move(links)) {}

    void SetView(IView* view) { view_ = view; }
    void UpdateView();

    const CLinkCollection& GetLinks() const { return links_; }
    int GetCount() const { return links_.GetCount(); }
    CLink GetLink(int index) const { return links_.GetLink(index); }

    // -1 (none) or the index of a link; any other index is refused (false) and changes nothing.
    bool Select(int index);
    int GetSelectedIndex() const { return selected_; }
    // The selected link, or a blank one when none is selected.
    CLink GetSelected() const;
    // Replaces the selected link; nothing when none is selected.
    void SetSelected(const CLink& link);
    // Appends the link and selects it.
    void Add(const CLink& link);
    // Removes the selected link and selects the one that followed it, else the new last one,
    // else none.
    void RemoveSelected();

private:
    CLinkCollection links_;
    IView* view_ = nullptr;
    int selected_ = -1;
};

} // namespace LinkTracker
