// The item ids of a dialog's or page's controls. Validation names the control at fault by id, so
// a dialog registers each control it may refuse under its id; ids are the window's own.
#pragma once

#include <QPointer>
#include <QWidget>

#include <map>

class ControlIds {
public:
    void Set(int id, QWidget* control) { controls_[id] = control; }
    // Null for an id never set and for a control that is gone.
    QWidget* Find(int id) const
    {
        auto found = controls_.find(id);
        return found == controls_.end() ? nullptr : found->second.data();
    }

private:
    std::map<int, QPointer<QWidget>> controls_;
};
