// What the options sheet, its pages and the first-run wizard reach outside themselves. The
// application fills it; an empty member disables the button that would use it.
#pragma once

#include "gui/services/ListEntryService.h"

#include <filesystem>
#include <functional>
#include <memory>

class QString;

class QWidget;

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
    // Opens a file or folder with the desktop's default application; false when none started.
    std::function<bool(const std::filesystem::path&)> openWithDesktop;
};

// Opens a local file or folder through the desktop's URL handler (no shell).
bool OpenWithDesktop(const std::filesystem::path& path);

// The number a text starts with, after blanks and an optional sign; 0 when it starts with none.
int LeadingNumber(const QString& text);
