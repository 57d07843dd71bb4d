// A channel through which the journey tests drive the running program as a person would: it is
// opened only when $PURSUIVO_TEST_DRIVER names a socket path, and then takes one JSON request a
// line and answers one JSON line. Widgets are found by object name or accessible name, never by
// position. Requests ("op"):
//   windows                         the visible top-level windows
//   state    target                 class, visibility, window state, text, geometry of a widget;
//                                   a view's row count and the texts of its first rows; a
//                                   window's native window id
//   click    target                 clicks a button or triggers an action
//   settext  target text            types into a line edit, text edit, spin box or combo box
//   tab      target text            shows the tab of a tab widget captioned `text`
//   window   target show            "minimized", "normal" or "close" for a top-level window
//   grab     target file            saves a picture of the widget's window
//   layout   target                 what is cut off or outside the widget's window, or an empty one
//   look     target                 a digest of the widget's picture: a test sees whether it looks
//                                   different, as a focused item must from an unfocused one
//   clock    forward                moves the program's clock (utility/time/Clock.h) on by
//                                   `forward` seconds: from then on it is the wall clock plus all
//                                   moves so far
// A target is a path "outer/inner/..." whose steps name a widget or action below the one before;
// the first step is looked for in every top-level window. Actions that may open a modal window
// (click, window) are answered first and carried out on the next turn of the event loop.
#pragma once

#include <QStringList>

class QObject;
class QWidget;

// Opens the channel when the environment asks for it; the channel lives as long as `owner`.
void StartTestDriverWhenAsked(QObject* owner);

// What a person would find wrong with the shown window: a widget that lies outside it, a label
// whose text does not fit, a window with nothing in it. Content that scrolls is not judged.
QStringList WindowLayoutFaults(QWidget* window);
