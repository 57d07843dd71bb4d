// Opening a web or mail address with the desktop's handler ("xdg-open"), for links in dialogs and
// help pages. Only "http:", "https:" and "mailto:" addresses are opened, so an address taken from
// a message can neither run a program nor open a local file.
#pragma once

#include <string_view>

// True when the handler was started. False for another kind of address, an address holding
// blanks or control characters, or a handler that cannot be started; the reason is left as the
// calling thread's last error. The handler runs on its own; it is not waited for.
bool OpenUrl(std::string_view address);
