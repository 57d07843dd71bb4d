// The Qt face of the program's message box (utility/MessageBox.h): title "Pursuivo", the main
// instruction, the content below it, details in an area that "More Information" opens and "Less
// Information" closes, the icon and buttons of the flags, and the optional check box. Links in
// the texts open through OpenUrl. Esc and the close button give IDCANCEL.
#pragma once

#include "utility/runtime/MessageBox.h"

// Shows the box modally on the GUI thread (a call from another thread waits for it there) and
// returns the id of the button that closed it; `request.checked` receives the check box's state.
int RunQtMessageBox(MessageBoxRequest& request);

// Makes every ZqkMessageBox call of the process show RunQtMessageBox. Called once by the
// application after its QApplication exists.
void InstallQtMessageBox();
