#pragma once

#include <functional>

class QEvent;

// Lists of entries share their keys: Space edits the current entry, Delete and Backspace delete
// it. True when the event was one of those keys and has been handled.
bool HandleListEditKeys(QEvent* event, const std::function<void()>& edit,
                        const std::function<void()>& remove);
