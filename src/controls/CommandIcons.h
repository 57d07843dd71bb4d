// The pictures of commands and of the program. A command's icon is the desktop theme's icon of
// that freedesktop name, and our own drawing of it where the theme has none (a bare desktop), so
// that no toolbar is words only.
#pragma once

#include <QIcon>

// `name` is a standard desktop icon name ("document-new", ...).
QIcon CommandIcon(const char* name);
// The program's own icon: the theme's "pursuivo" when installed, else the built-in drawing.
QIcon ProgramIcon();
