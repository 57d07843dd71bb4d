// The way down from a window through the dialogs it opens, as a person clicks it, and back up
// through OK or Cancel of each.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace roundtrip {

// Opens a window modally (exec) as the program does.
using Opener = std::function<void()>;

// Goes down `way` from the window opened by `open` (each step pressed in turn, "name=value"
// selected or changed), runs `act` in the last dialog and closes every dialog with OK (`confirm`)
// or Cancel. False when a dialog did not open or did not close.
bool WithDialog(const Opener& open, const std::vector<std::string>& way,
                const std::function<void(QWidget&)>& act, bool confirm);

// Presses OK (Finish on a wizard's last page), else Close (a dialog that stores each change at
// once), else the message editor's Save & Close; with `confirm` false Cancel, else Close, else the
// window's close box.
void PressClosing(QWidget& dialog, bool confirm);

} // namespace roundtrip
