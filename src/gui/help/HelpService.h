// Opening help: a help context id leads to its topic page, or to the contents page when it has
// none. A page opens in the desktop's browser; when no browser takes it (none installed, none
// configured, one that never answers), it opens in the program's own help window instead, so help
// always shows: at once where the desktop has no program for web pages, or once its browser
// failed a page or gave no answer in this run. The reports the program shows go the same way.
#pragma once

#include <QUrl>

#include <filesystem>
#include <functional>
#include <string>

// Opens the page in a browser, and calls `failed` on the GUI thread, at once or later, when no
// browser opened it.
using HelpUrlOpener = std::function<void(const QUrl& page, std::function<void()> failed)>;
// Tests replace the browser; null restores the desktop's (xdg-open).
void SetHelpUrlOpener(HelpUrlOpener opener);

// Shows a page in the program's own help window; the application sets it at start-up and clears
// it when it ends. While none is set, a page no browser opened is only logged.
using HelpWindowShower = std::function<void(const QUrl& page)>;
void SetHelpWindowShower(HelpWindowShower shower);

// An HTML file (a help page, a report) in the desktop's browser, else in the help window.
void OpenHtmlPage(const std::filesystem::path& file);

void OpenHelpContents();
// A topic by name ("IDD_GENERALPROP"), or a tutorial page.
void OpenHelpTopic(const std::string& name);
// By help context id: its topic, else the contents.
void WinHelp(int contextId);
