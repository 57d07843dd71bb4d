// The help of windows. Opening a topic is the shell's work (its topic table and viewer), which it
// installs here at start-up; the windows below it only carry their help context: 0x20000 plus the
// dialog's template id for a dialog, a property page or a frame, the control's id alone for a
// control of its own. F1 and the Help buttons open the context of the nearest widget that carries
// one, from the focus (or the button) up to its window; a property sheet answers with the page it
// shows. A window with no context at all opens the help's contents.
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

// Opens the help of a context id (0: the contents); set once by the shell, empty again with an
// empty function.
using HelpOpener = std::function<void(int helpContextId)>;
void SetHelpOpener(HelpOpener opener);
bool HasHelpOpener();
// Hands the context to the installed opener; false when there is none.
bool OpenHelp(int helpContextId);

// The widget's own help context; 0 takes it away.
void SetHelpContext(QWidget* widget, int helpContextId);
// The help context the widget itself carries, 0 when none.
int HelpContextOf(const QWidget* widget);
// The help context of the dialog, page or frame of that template id.
void SetDialogHelp(QWidget* window, int dialogId);
// The context that help at the widget opens: the nearest carried one from the widget up to its
// window, where a property sheet answers with its current page's; 0 when there is none.
int HelpContextAt(const QWidget* widget);
// Opens the help of HelpContextAt; false when no opener is installed.
bool OpenHelpAt(const QWidget* widget);

// F1 in any window of the application opens the help at the focus widget (the window itself when
// nothing in it has the focus), while an opener is installed. Installed once; further calls do
// nothing.
void InstallHelpKey();

// A "Help" button named "help" that opens the topic of the dialog of that template id, as F1 in the
// dialog does; the dialog takes that help context. While no opener is installed it is disabled, as
// every command whose service is missing.
QPushButton* MakeHelpButton(QWidget* dialog, int dialogId);
