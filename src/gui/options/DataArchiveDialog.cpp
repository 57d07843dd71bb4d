/*
 * Lets the user save the data files to an archive or replace them from one. Each button first asks
 * for a file through a replaceable function, then passes the path to Backup or Restore, which show
 * the wait window and call the service. Those two return only success or failure; the reason
 * travels in the program's last error, which the button handlers put in the message box. For that
 * reason, nothing may overwrite the last error between the service call and the box.
 */
#include "gui/options/DataArchiveDialog.h"

#include "controls/DialogHelp.h"
#include "controls/FileDialogFolders.h"
#include "utility/log/Log.h"
#include "utility/process/WaitProgress.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/MessageBox.h"

#include <QDate>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

// The dialog's template id, which names its help topic.
constexpr int kDataArchiveDialogId = 275;

namespace {

// Never opened in the data folder, the process's working folder: an archive inside what it backs
// up is lost with it.
QString AskBackupFile(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({"Backup Files (*.tgz)", "All Files (*)"});
    // A name typed without an extension gets this one: "monday" becomes "monday.tgz".
    dialog.setDefaultSuffix("tgz");
    return RunFileDialog(dialog, FileDialogKind::archive,
                         CDataArchiveDialog::SuggestedBackupName());
}

QString AskRestoreFile(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Both spellings are listed so that "DATA.TGZ" also shows where file patterns are matched by
    // case.
    dialog.setNameFilters({"Backup Files (*.zip *.tgz *.ZIP *.TGZ)", "All Files (*)"});
    return RunFileDialog(dialog, FileDialogKind::archive);
}

} // namespace

// The two choosers start as the real file dialogs; a caller may replace them after construction,
// since they are looked up at each click.
CDataArchiveDialog::CDataArchiveDialog(std::shared_ptr<IBackupRestore> service,
                                       std::function<void()> refreshViews, QWidget* parent)
    : QDialog(parent), chooseBackupFile(&AskBackupFile), chooseRestoreFile(&AskRestoreFile),
      service_(std::move(service)), refreshViews_(std::move(refreshViews))
{
    SetDialogHelp(this, kDataArchiveDialogId);
    setWindowTitle("Backup/Restore");
    setObjectName("dataArchiveDialog");
    auto* backup = new QPushButton("&Backup…", this);
    backup->setObjectName("backup");
    auto* restore = new QPushButton("&Restore…", this);
    restore->setObjectName("restore");
    auto* close = new QPushButton("&Close", this);
    close->setObjectName("close");
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("Backup your data files.", this), 0, 0);
    layout->addWidget(backup, 0, 1);
    layout->addWidget(new QLabel("Restore your data files from an archive.", this), 1, 0);
    layout->addWidget(restore, 1, 1);
    layout->addWidget(close, 2, 1);
    connect(backup, &QPushButton::clicked, this, [this] { OnBackup(); });
    connect(restore, &QPushButton::clicked, this, [this] { OnRestore(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// 5 March 2024 gives "Pursuivo Backup - 20240305". With year, month and day in this order, sorting
// by name also sorts by date, and a second backup on the same day is offered the same name.
QString CDataArchiveDialog::SuggestedBackupName()
{
    return QString("Pursuivo Backup - %1").arg(QDate::currentDate().toString("yyyyMMdd"));
}

void CDataArchiveDialog::OnBackup()
{
    const QString file = chooseBackupFile(this);
    // An empty name means that the file dialog was cancelled, so the command ends without a
    // message.
    if (file.isEmpty())
        return;
    if (!Backup(file.toStdString())) {
        ShowMessageWithContent(this, "Error creating the archive.", GetLastErrorMessage(),
                               MB_ICONERROR);
        return;
    }
    ShowMessageWithContent(this, "The backup is done.",
                           ("Your data files were saved in \"" + file + "\".").toStdString(),
                           MB_ICONINFORMATION | MB_OK);
}

// Contains no message box and no file dialog, so it can be run with a known path; the caller
// reports the result.
bool CDataArchiveDialog::Backup(const std::filesystem::path& archive)
{
    CWaitProgress progress;
    progress.Begin("Backing up data files", this, 0, WaitBarEveryStep);
    const bool made = service_->Backup(archive, this);
    if (!made)
        WriteLog(LogLevel::Error, "Backup to \"%s\" failed: %s", archive.c_str(),
                 GetLastErrorMessage().c_str());
    return made;
}

void CDataArchiveDialog::OnRestore()
{
    const QString file = chooseRestoreFile(this);
    if (file.isEmpty())
        return;
    // Asked after the file is chosen and before anything is touched. No is the default button, so
    // a stray Enter keeps the current data.
    if (ShowMessageWithContent(this, "Restore from backup?",
                               "Your current configuration (including all email addresses) will "
                               "be erased!",
                               MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2) != IDYES)
        return;
    // Only a failure gets a box here; after a success the refreshed views are the sign.
    if (!Restore(file.toStdString()))
        ShowMessageWithContent(this, "Error restoring data files.", GetLastErrorMessage(),
                               MB_ICONERROR);
}

bool CDataArchiveDialog::Restore(const std::filesystem::path& archive)
{
    CWaitProgress progress;
    progress.Begin("Restoring data files", this, 0, WaitBarEveryStep);
    // The dialog may have been made without a parent; then there is no main window to freeze and
    // both steps are skipped.
    QWidget* mainWindow = parentWidget() ? parentWidget()->window() : nullptr;
    // Keeps the main window from repainting its lists while the service replaces the data behind
    // them. Painting is on again before the refresh, so the new content can show.
    if (mainWindow)
        mainWindow->setUpdatesEnabled(false);
    const bool restored = service_->Restore(archive, this);
    // The reason is kept for the error box: the views' refresh may set a last error of its own.
    const std::string reason = restored ? std::string() : GetLastErrorMessage();
    if (mainWindow)
        mainWindow->setUpdatesEnabled(true);
    // Runs after a failed restore too, so the views match whatever data is there now.
    if (refreshViews_)
        refreshViews_();
    // Puts the saved reason back as the last error, which OnRestore reads for its box once this
    // returns.
    if (!restored)
        SetLastErrorText(reason);
    return restored;
}
