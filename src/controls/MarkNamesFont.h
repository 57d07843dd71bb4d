// The font an edit box draws the stand-ins of direction characters with (MarkStandIns.h): each
// stand-in as the name of its character, "<U+202E>", in cells, so that the person sees which
// character stands there, and sees it apart from a name typed in letters.
#pragma once

#include <QFont>

class QPlainTextEdit;

// The font with the names' font after its own families, for the characters they lack. The names'
// font is made and given to the application the first time.
QFont WithMarkNames(QFont font);

// The box draws each stand-in it shows, after any edit, in the names' font, and every other
// character in its own: a text box whose font lists the names' font lays out a long paragraph many
// times slower, whatever the paragraph holds.
void DrawMarkNamesIn(QPlainTextEdit& box);
