// The help of dialogs. Opening a topic is the shell's work (its topic table and viewer), which it
// installs here at start-up; the dialogs below it only know their help context: 0x20000 plus the
// dialog's template id for the dialog, the control's id alone for a control of its own.
#pragma once

#include <functional>

class QPushButton;
class QWidget;

inline constexpr int kHelpButtonId = 57670;
inline constexpr int kDialogHelpContextBase = 0x20000;

constexpr int DialogHelpContext(int dialogId)
{
    return kDialogHelpContextBase + dialogId;
}

// Opens the help of a context id; set once by the shell, empty again with an empty function.
using HelpOpener = std::function<void(int helpContextId)>;
void SetHelpOpener(HelpOpener opener);
bool HasHelpOpener();
// Hands the context to the installed opener; false when there is none.
bool OpenHelp(int helpContextId);

// A "Help" button named "help" that opens the topic of the dialog of that template id, as F1 in the
// dialog does. While no opener is installed it is disabled, as every command whose service is
// missing.
QPushButton* MakeHelpButton(QWidget* dialog, int dialogId);
