// Opening help: a help context id leads to its topic page, or to the contents page when it has
// none; pages open in the desktop's browser. Tests replace the opener to see the address.
#pragma once

#include <QUrl>

#include <functional>
#include <string>

using HelpUrlOpener = std::function<void(const QUrl&)>;
// Null restores the desktop's browser.
void SetHelpUrlOpener(HelpUrlOpener opener);

void OpenHelpContents();
// A topic by name ("IDD_GENERALPROP"), or a tutorial page.
void OpenHelpTopic(const std::string& name);
// By help context id: its topic, else the contents.
void WinHelp(int contextId);
