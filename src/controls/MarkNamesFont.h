// The font an edit box draws the stand-ins of direction characters with (MarkStandIns.h): each
// stand-in as the name of its character, "<U+202E>", in cells, so that the person sees which
// character stands there, and sees it apart from a name typed in letters.
#pragma once

#include <QFont>

// The font with the names' font after its own families, for the characters they lack. The names'
// font is made and given to the application the first time.
QFont WithMarkNames(QFont font);
