// "Backup/Restore": asks for an archive and hands it to the backup and restore service, which
// stops the engine, releases the stores, does the archive work and starts everything again.
#pragma once

#include "gui/services/ApplicationServices.h"

#include <QDialog>

#include <functional>
#include <memory>

class CDataArchiveDialog : public QDialog {
public:
    // `refreshViews` runs after a restore (the main window shows the restored lists).
    CDataArchiveDialog(std::shared_ptr<IBackupRestore> service, std::function<void()> refreshViews,
                       QWidget* parent = nullptr);

    // The buttons' commands: the file dialog, then the work. A failed backup throws the
    // user-facing error; a failed restore is shown.
    void OnBackup();
    void OnRestore();
    // The work after the file dialogs; true when it succeeded.
    bool Backup(const std::filesystem::path& archive);
    bool Restore(const std::filesystem::path& archive);

    // "Pursuivo Backup - YYYYMMDD" of today's local date.
    static QString SuggestedBackupName();

    // The file dialogs; replaceable so that tests choose the file.
    std::function<QString(QWidget* parent)> chooseBackupFile;
    std::function<QString(QWidget* parent)> chooseRestoreFile;

private:
    std::shared_ptr<IBackupRestore> service_;
    std::function<void()> refreshViews_;
};
