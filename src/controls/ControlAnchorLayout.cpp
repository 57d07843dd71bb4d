/*
 * Records each control's rectangle and its distances from the parent's right and bottom edges,
 * then replays them against the parent's current size. The Anchor methods check their arguments
 * and end in Register, which fills the list that Arrange walks. Arrange applies the free edge
 * functions, which share FollowEdge; each reads the control's geometry and writes it back, so
 * their steps build on one another.
 */
#include "controls/ControlAnchorLayout.h"

namespace {

// The parent's size; the control's own for a window without parent.
QSize ParentSize(const QWidget* control)
{
    const QWidget* parent = control->parentWidget();
    return parent ? parent->size() : control->size();
}

void Place(QWidget* control, const QRect& rectangle, bool repaint)
{
    control->setGeometry(rectangle);
    if (repaint)
        control->update();
}

} // namespace

void ControlAnchorLayout::Register(QWidget* control, int flags, const QWidget* source)
{
    Entry entry;
    entry.control = control;
    entry.flags = flags;
    entry.rectangle = source->geometry();
    // The margins are measured in the source's parent but applied in the control's, so a
    // placeholder must share the control's parent. In a parent 400 wide, a control at x 300 with
    // width 80 has a right margin of 20; at 500 its edge goes to 480, so it moves to x 400 or
    // stretches to width 180.
    QSize designed = ParentSize(source);
    if (flags & bottom)
        entry.bottomMargin = designed.height() - (entry.rectangle.y() + entry.rectangle.height());
    if (flags & right)
        entry.rightMargin = designed.width() - (entry.rectangle.x() + entry.rectangle.width());
    // A control registered twice has two entries: Arrange applies both and the later one decides.
    entries_.push_back(entry);
}

void ControlAnchorLayout::Anchor(QWidget* control, int flags)
{
    if (control)
        Register(control, flags, control);
}

void ControlAnchorLayout::AnchorAt(QWidget* control, int flags, QWidget* placeholder)
{
    if (!control || !placeholder)
        return;
    Register(control, flags, placeholder);
    if (control != placeholder)
        Place(control, placeholder->geometry(), true);
}

void ControlAnchorLayout::AnchorAtItem(QWidget* control, int flags, const QString& placeholderName)
{
    QWidget* parent = control ? control->parentWidget() : nullptr;
    if (!parent)
        return;
    AnchorAt(control, flags,
             parent->findChild<QWidget*>(placeholderName, Qt::FindDirectChildrenOnly));
}

void ControlAnchorLayout::Arrange(bool invalidate, QWidget* parent)
{
    for (const Entry& entry : entries_) {
        QWidget* control = entry.control.data();
        if (!control)
            continue;
        // A visible control is moved up to three times here; holding its updates back keeps the
        // steps in between off the screen.
        bool quiet = control->isVisible();
        if (quiet)
            control->setUpdatesEnabled(false);
        // The edge rules start from the current geometry, so the registered rectangle is restored
        // first; otherwise a change made elsewhere to an edge that is not anchored would persist.
        Place(control, entry.rectangle, false);
        if (entry.flags & bottom) {
            if (entry.flags & stretchVertically)
                AnchorStretchBottom(control, entry.bottomMargin, false);
            else
                AnchorMoveBottom(control, entry.bottomMargin, false);
        }
        // This works on the geometry the bottom rule left; the two change different axes, so a
        // control can follow both edges.
        if (entry.flags & right) {
            if (entry.flags & stretchHorizontally)
                AnchorStretchRight(control, entry.rightMargin, false);
            else
                AnchorMoveRight(control, entry.rightMargin, false);
        }
        if (quiet)
            control->setUpdatesEnabled(true);
    }
    if (invalidate && parent)
        parent->update();
}

void ControlAnchorLayout::Remove(QWidget* control)
{
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (entry->control == control) {
            entries_.erase(entry);
            // The erase invalidates the iterator, so the loop must not go on.
            return;
        }
    }
}

namespace {

// Puts the control's right (horizontal) or bottom edge `margin` pixels from its parent's,
// stretching from the left or top edge or moving the whole control.
void FollowEdge(QWidget* control, int margin, bool repaint, bool horizontal, bool stretch)
{
    QRect rectangle = control->geometry();
    QSize parent = ParentSize(control);
    int edge = (horizontal ? parent.width() : parent.height()) - margin;
    if (horizontal && stretch)
        rectangle.setWidth(edge - rectangle.x());
    else if (horizontal)
        rectangle.moveLeft(edge - rectangle.width());
    else if (stretch)
        rectangle.setHeight(edge - rectangle.y());
    else
        rectangle.moveTop(edge - rectangle.height());
    Place(control, rectangle, repaint);
}

} // namespace

void AnchorStretchRight(QWidget* control, int margin, bool repaint)
{
    FollowEdge(control, margin, repaint, true, true);
}

void AnchorMoveRight(QWidget* control, int margin, bool repaint)
{
    FollowEdge(control, margin, repaint, true, false);
}

void AnchorStretchBottom(QWidget* control, int margin, bool repaint)
{
    FollowEdge(control, margin, repaint, false, true);
}

void AnchorMoveBottom(QWidget* control, int margin, bool repaint)
{
    FollowEdge(control, margin, repaint, false, false);
}
