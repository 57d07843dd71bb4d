/*
 * Checks the data folder, the single-instance lock and the stored configuration, asking the user
 * where a choice is needed. An import runs as a chain: an older folder is found and offered,
 * copied on a worker thread with retries, then upgraded or reported as not taken; the schema check
 * follows whatever the outcome. Problems that rule out running are thrown to the caller, while a
 * failed import is shown and passed over. EnsureDataFolder belongs first, since the import works
 * on the folder it settles.
 */
#include "gui/shell/StartupHelpers.h"

#include "engine/EngineRegistry.h"
#include "engine/SingleInstance.h"
#include "enginethreads/SendDaemonStore.h"
#include "gui/services/ApplicationServices.h"
#include "senddaemon/NortonConflict.h"
#include "utility/files/DataFolder.h"
#include "utility/log/Log.h"
#include "utility/process/WaitPump.h"
#include "utility/process/WaitableThread.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/StringTable.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

// Processes exclude each other by this exact name; a build using another one would start beside a
// running instance.
const char kInstanceMutexName[] = "Quellan.Pursuivo.4.InstancePresent";
constexpr int kTraceSpecialStartup = 232;

// The dialogs of the import need an owner with a task-bar button before any window exists.
std::unique_ptr<QWidget> MakeImportOwnerWindow()
{
    auto owner = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    owner->setObjectName("importOwnerWindow");
    owner->setWindowTitle("Pursuivo");
    owner->resize(0, 0);
    // Qt centres a dialog on its parent, so an owner at the middle of the screen puts the
    // questions there too.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        owner->move(screen->geometry().center());
    owner->show();
    return owner;
}

// Copies until it succeeds or the user gives up; true once copied. A failed copy leaves the data
// folder as it was.
bool CopyOlderFolder(IConfigurationUpgrade& upgrade, const std::filesystem::path& olderFolder,
                     QWidget* owner, const WaitStepFactory& beginWaitStep)
{
    // Declared outside the loop, so one progress step spans all retries and ends on either return.
    // An empty factory leaves the guard null.
    WaitStepGuard step = beginWaitStep ? beginWaitStep(owner, "Copying files...") : nullptr;
    for (;;) {
        try {
            // The lambda captures by reference, which is sound only because this function waits
            // for the thread before leaving the scope.
            WaitableThread copy([&] { upgrade.ImportOlderConfiguration(olderFolder); });
            copy.Wait();
            return true;
        } catch (const std::exception& failure) {
            int answer =
                ShowMessageWithContent(owner, "Error while copying. Retry?",
                                       UserErrorText(&failure), MB_RETRYCANCEL | MB_ICONQUESTION);
            // Any answer but Retry counts as giving up, and the false returned keeps the caller
            // from taking the data.
            if (answer == IDRETRY)
                continue;
            return false;
        }
    }
}

// The copy goes in only with its data upgraded; when it does not, start-up goes on with the data
// folder as it was, and the next start offers the import again.
void TakeImportedData(IConfigurationUpgrade& upgrade, const std::filesystem::path& olderFolder,
                      QWidget* owner)
{
    if (upgrade.TakeImportedConfiguration(owner))
        return;
    // Read first, because writing the log or showing the box could change the last error.
    const std::string reason = GetLastErrorMessage();
    WriteLog(LogLevel::Error, "The data of the older version in \"%s\" is not imported: %s",
             olderFolder.c_str(), reason.c_str());
    ShowMessageWithContent(owner, "The data of the older version was not imported.",
                           "The data in \"" + olderFolder.string() +
                               "\" could not be brought up to this version: " + reason +
                               " The data folder is as it was before, and the import is offered "
                               "again at the next start.",
                           MB_ICONWARNING);
}

} // namespace

void EnsureDataFolder()
{
    const std::filesystem::path folder = GetDataFolderPath();
    std::error_code error;
    // The error_code form does not throw, and a missing folder simply fails the exists test and is
    // created below. Links are followed, so a link to a folder is accepted.
    const auto status = std::filesystem::status(folder, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
        ThrowZqkException(FormatResourceString(StringId::PathIsNotDirectory, folder.string()), 0);
    try {
        // Called for its effect of creating the folder; the result is not needed. A failure is
        // raised again with the path in its text and the original error code kept.
        GetDataFolder();
    } catch (const CZqkException& failure) {
        ThrowZqkException(FormatResourceString(StringId::FailedToCreateDataFolder, folder.string()),
                          failure.GetErrorCode());
    }
}

bool IsFirstInstance()
{
    // Negated because the call reports that the lock was already held, not that it was taken.
    return !CreateSingleInstanceMutex(kInstanceMutexName, 0);
}

void ClearShutDownFlag()
{
    // The exit sequence writes the 1 back, so a run that is cut short leaves 0 behind.
    if (GetSettingInt(Settings::Execution::WasShutDown) == 1)
        SetSettingInt(0, Settings::Execution::WasShutDown);
}

void OnSpecialStartup(const WaitStepFactory& beginWaitStep)
{
    WriteLog(LogLevel::Debug2, "%s line %i", "OnSpecialStartup", kTraceSpecialStartup);
    WaitStepGuard step = beginWaitStep ? beginWaitStep(nullptr, "Special startup") : nullptr;
}

void ImportOlderDataAtStartup(IConfigurationUpgrade& upgrade, const WaitStepFactory& beginWaitStep)
{
    // Made only when a dialog needs it, so that an ordinary start shows no empty window.
    std::unique_ptr<QWidget> owner;
    // The first call makes the window and later calls return the same one, so the question, the
    // copy and the upgrade share an owner.
    auto ownerWindow = [&owner] {
        if (!owner)
            owner = MakeImportOwnerWindow();
        return owner.get();
    };
    const std::filesystem::path dataFolder = EngineRegistry::Instance().GetDataFolder();
    // A data folder that passes this check itself gets no import offer and goes straight to the
    // schema step below.
    if (!upgrade.IsOlderConfigurationFolder(dataFolder)) {
        const std::filesystem::path olderFolder = upgrade.FindOlderConfiguration();
        // The order of the conditions matters: no window is made without a folder to offer,
        // nothing is copied without consent, and only a completed copy is taken. Declining or
        // giving up just moves on to the schema check.
        if (!olderFolder.empty() &&
            upgrade.AskImportOlderConfiguration(olderFolder, ownerWindow()) &&
            CopyOlderFolder(upgrade, olderFolder, ownerWindow(), beginWaitStep))
            TakeImportedData(upgrade, olderFolder, ownerWindow());
    }
    // Data already up to date skips the upgrade, and with it the owner window. An upgrade that
    // returns false stops start-up, unlike a failed import.
    if (!upgrade.IsUpToDate() && !upgrade.UpgradeSchemaWithGui(ownerWindow()))
        ThrowZqkException("The configuration upgrade did not complete. Its notes in "
                          "\"MigrationNotes.htm\" in the data folder say why.",
                          0);
}

void CheckNortonConflict(QWidget* parent)
{
    if (!SendDaemon::IsNortonInternetSecurityInstalled())
        return;
    // Zero means the question is still open; any other value is the button remembered from an
    // earlier start.
    int answer = GetSettingInt(Settings::Alerts::ApplyNortonConflictFix);
    bool remember = answer != 0;
    if (!remember) {
        // The box opens with its check mark set, and the user's final choice comes back through
        // the pointer.
        remember = true;
        answer = ZqkMessageBox(
            parent, "Software Conflict",
            "Conflicting Norton antivirus software has been detected on your system. It may "
            "interfere with Pursuivo, resulting in undelivered mail. Would you like to fix this "
            "problem?",
            "Note that the fix may slow down sending. Another option is removing Norton software "
            "from this machine and installing a compatible antivirus program (such as Kaspersky "
            "or ESET NOD32).",
            "Don't show this window again", &remember, MB_YESNO | MB_ICONQUESTION);
    }
    // Clearing the check mark stores 0, so the next start asks again, although this start still
    // acts on the answer. A remembered answer is written back unchanged.
    SetSettingInt(remember ? answer : 0, Settings::Alerts::ApplyNortonConflictFix);
    // Called for No as well, passing false, so the send daemon gets the current choice either way.
    SendDaemon::ApplyNortonConflictFix(GetRegistrySendDaemon(EngineRegistry::Instance()),
                                       answer == IDYES);
}
