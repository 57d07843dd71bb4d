// A person's settings kept: each row of a table opens a window as the program does, goes down
// through the dialogs it names, changes one control, closes every dialog with OK, and compares
// what is stored on disk before and after: exactly the places the row names may change. The
// window is then opened again down the same way, must show the new value, and is cancelled.
#pragma once

#include "DialogWay.h"
#include "StoredValues.h"

#include <QString>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace roundtrip {

// One row: the window, the way down to the control, its new value and where that is stored.
struct Row {
    std::string window; // the key of the window's opener
    // Pressed in turn; "name=value" selects the entry of a view, or changes a control first.
    std::vector<std::string> way;
    std::string control; // inside the last dialog opened
    QString value;       // as Shown reads it
    // The places that must change, and nothing else; "place == value" names the value too.
    std::set<std::string> stored;
    // Changed before the control in the same dialog, and read back with it: the box that enables
    // a field, the field a box needs. A value "press" presses the control instead.
    std::vector<std::pair<std::string, QString>> first = {};
    // The way to read it back, when it differs: an entry that was added is then edited; and the
    // control that shows it then, when another does (the list an entry was added to).
    std::vector<std::string> reopen = {};
    std::string shownIn = {};
};

struct Family {
    std::map<std::string, Opener> windows;
    std::function<StoredValues()> read; // every stored value of the family's stores
};

// For each row: open, go down the way, change, OK all the way up; compare the stored values;
// open again, read back, cancel. Rows run in order and keep their changes.
void RunRows(const Family& family, const std::vector<Row>& rows);

} // namespace roundtrip
