// What the options sheet, its pages and the first-run wizard reach outside themselves. The
// application fills it; an empty member disables the button that would use it.
#pragma once

#include "gui/services/ListEntryService.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QString;

class QWidget;

// Opens a file or folder with the desktop's default application; `failed` runs on the GUI
// thread when none took it.
using DesktopOpener =
    std::function<void(const std::filesystem::path& path, std::function<void()> failed)>;

struct OptionsHooks {
    // The mail accounts sheet on its incoming (false) or outgoing (true) page.
    std::function<void(bool outgoingPage, QWidget* owner)> editMailAccounts;
    // Starts an update check, or takes over the running one; the callback runs on the checking
    // thread and must only post its work.
    std::function<void(std::function<bool(bool available)> callback)> checkForUpdate;
    std::function<void(QWidget* parent)> showUpdateNotice;
    std::function<void()> showLogWindow;
    std::function<void(QWidget* parent)> runSetupWizard;
    std::function<void(QWidget* parent)> openMaintenance;
    // The entry dialog of the Blocked Addresses and Banned Content pages' Add.
    std::shared_ptr<IListEntryDialogs> listEntry;
    DesktopOpener openWithDesktop;
};

// Opens a local file or folder with the desktop's default application (xdg-open, no shell);
// `failed` runs on the GUI thread when none took it.
void OpenWithDesktop(const std::filesystem::path& path, std::function<void()> failed);
// Opens the path with `open`; when nothing took it, an error box over the owner (while it is
// shown) says so: the heading ("No text editor opened the configuration file."), then the advice
// ("Open this file with a text editor of your choice:") over the path.
void OpenWithDesktopOrSay(const DesktopOpener& open, const std::filesystem::path& path,
                          const std::string& heading, const std::string& advice, QWidget* owner);

// The check period's name in a refusal, of the options and of the first-run wizard alike.
inline constexpr const char* kCheckPeriodWhat = "The minutes between checks for new mail";
