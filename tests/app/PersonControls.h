// Controls read and changed as a person reads and changes them, found by their object names.
#pragma once

#include <QString>
#include <QWidget>

#include <string>

namespace roundtrip {

// How long a wait for the program (a list that loads, a command that opens its dialog from a
// deferred call) may take before it counts as a hang, in milliseconds.
inline constexpr int kHangBound = 60000;

// A control by its name inside the window; "page/name" names it inside the widget `page`.
QWidget* FindControl(QWidget& window, const QString& path);

// What a control shows: "on"/"off" for a box, the text of a field, the current entry of a
// drop-down list, the number of a spin box or slider, the caption of the current tab, the
// entries of a list one a line (the ticked ones of a list with ticks).
QString Shown(QWidget& control);

// Changes the control as a person does: clicks the box, types the text, picks the entry or the
// tab, ticks the entries named; a list of an entry dialog gets each missing entry typed into the
// dialog's "entry" and added. The page that holds the control is brought to the front first; a
// hidden or disabled control fails the test.
void Change(QWidget& control, const QString& value);

// Types the text key by key where the control's cursor is, as Change types it.
void TypeKeys(QWidget& field, const QString& text);

// "name=value": selects the entry of the view `name` once it has loaded it, or changes any other
// control.
void Select(QWidget& window, const std::string& step);

// Presses the named button, link or action of the window, once it takes a press.
void Press(QWidget& window, const std::string& name);

} // namespace roundtrip
