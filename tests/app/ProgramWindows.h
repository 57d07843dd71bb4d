// The program's windows, each by the help topic that names it, built over the engine's real stores
// in the test's data folder as the program builds it: a main window with a mailing list that has a
// subscriber, an autoresponder, an incoming account and an outgoing server.
#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <string>

namespace programwindows {

using Inspect = std::function<void(QWidget& window)>;
using WindowBuilder = std::function<void(const Inspect& inspect)>;

// The builder of each topic's window: it shows the window, hands it to `inspect`, and destroys it
// (a modal one is closed).
const std::map<std::string, WindowBuilder>& Builders();

} // namespace programwindows
