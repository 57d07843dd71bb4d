// Handing a file, folder or page to the desktop's default application through xdg-open (no
// shell). xdg-open's exit status says whether a program took it; QDesktopServices only says
// whether xdg-open started, so a desktop without a browser or editor would fail unsaid.
//
// xdg-open runs in a session of its own with no input, so that nothing it starts waits for a
// terminal or for keys. Where the desktop has no handler of its own, xdg-open starts the program
// itself and waits until that program ends; a handler that has not answered within
// kDesktopHandlerBound is therefore ended, with everything it started, and counts as failed only
// when nothing it started shows a window. One that does (a browser showing the page) is left to
// run, and the address counts as opened.
#pragma once

#include <QUrl>

#include <chrono>
#include <functional>

// Past the honest answers of an idle machine: xdg-open takes 2-3 s there to find that no program
// opens a page. On a very busy one it may take longer still; ended then, it counts as failed, and
// a program it has already shown a window of is left alone.
inline constexpr std::chrono::milliseconds kDesktopHandlerBound{10000};

// Starts xdg-open for the address and returns at once; `failed` runs later on the GUI thread
// when xdg-open cannot start, says that nothing opened the address, or was ended at the bound.
// A program still open when this one exits keeps running.
void OpenWithDesktopHandler(const QUrl& address, std::function<void()> failed);

// The same for a web page (a help page, a report), except where the desktop has no program for
// web pages: then `failed` runs at once, without xdg-open. The desktop is asked once a run
// (xdg-mime, bounded as xdg-open is), when the first page opens; when it cannot answer, the page
// goes to xdg-open. Once xdg-open has failed a page or given no answer, every later page of the
// run fails at once. The busy cursor shows while a page waits for the desktop.
// One xdg-open runs at a time: a page asked for meanwhile waits for its answer and then goes to
// xdg-open, or fails at once when that answer was a failure. A page asked for again while it
// waits is not asked for twice: the answer to the first request serves both, and `failed` of the
// later one is not called.
void OpenPageWithDesktopHandler(const QUrl& page, std::function<void()> failed);

// The next page asks the desktop again, as after a browser was installed.
void ForgetDesktopPageHandler();
