// Two helpers of background painting.
#pragma once

class QRegion;
class QWidget;

// True when the screen showing the window has more than 256 colours (a depth above 8 bits).
bool IsTrueColorDisplay(const QWidget* window);

// Combines the child's rectangle (its frame for a top-level window), in the parent's coordinates,
// into the region with exclusive-or, so that painting the parent's background skips the child.
void ExcludeWindowFromRegion(const QWidget* parent, const QWidget* child, QRegion& region);
