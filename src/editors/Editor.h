// The base of every presenter: the views attached to it, in attach order, and the calls that
// reach all of them. It owns no view; a view attached twice is told everything twice and must be
// detached twice. Views must not attach or detach while a notification runs.
#pragma once

#include <algorithm>
#include <vector>

template <typename View> class Editor {
public:
    void AttachView(View* view) { views_.push_back(view); }
    // Removes the first entry of the view; nothing when it is not attached.
    void DetachView(View* view)
    {
        auto found = std::find(views_.begin(), views_.end(), view);
        if (found != views_.end())
            views_.erase(found);
    }

protected:
    ~Editor() = default;

    // Calls the view operation with the arguments on every view.
    template <typename Operation, typename... Arguments>
    void NotifyViews(Operation operation, const Arguments&... arguments)
    {
        for (View* view : views_)
            (view->*operation)(arguments...);
    }
    // Calls `show` with each view in turn, for a presenter that pushes its whole state.
    template <typename Show> void ForEachView(Show show)
    {
        for (View* view : views_)
            show(*view);
    }

private:
    std::vector<View*> views_;
};
