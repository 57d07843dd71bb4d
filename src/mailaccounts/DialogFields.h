// Small pieces the account dialogs build their fields from.
#pragma once

#include "editors/AccountNumbers.h"

#include <string>

class QLineEdit;
class QWidget;

inline constexpr const char* kPortNumberWhat = "The port number";

// A line edit with the object name tests and the layout check find it by.
QLineEdit* NamedEdit(QWidget* parent, const char* name, bool password = false);
// Shows the presenter's value; an unchanged text is left alone, so the cursor stays put. A
// change notifies the presenter as if typed: an adapter's DNS server shown in an empty field
// thereby becomes the account's.
void ShowText(QLineEdit* edit, const std::string& value);
