/*
 * Lets each kind of file keep its own start folder for dialogs. RunFileDialog reads the folder
 * before the dialog opens and passes the answer through RememberFileDialogFolder, which stores the
 * folder of a chosen file for the next dialog. The map behind both has no lock.
 */
#include "controls/FileDialogFolders.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <map>
#include <string>

namespace {

std::map<std::string, QString>& RememberedDialogFolders()
{
    // Keyed by the text of the kind rather than its pointer, so equal strings at different
    // addresses share one folder.
    static std::map<std::string, QString> folders;
    return folders;
}

} // namespace

QString FileDialogStartFolder(const char* kind)
{
    const auto& folders = RememberedDialogFolders();
    const auto remembered = folders.find(kind);
    // A folder removed or unmounted since would leave the dialog somewhere arbitrary.
    if (remembered != folders.end() && QFileInfo(remembered->second).isDir())
        return remembered->second;
    return QDir::homePath();
}

QString RememberFileDialogFolder(const char* kind, const QString& chosenFile)
{
    if (!chosenFile.isEmpty())
        RememberedDialogFolders()[kind] = QFileInfo(chosenFile).absolutePath();
    return chosenFile;
}

QString RunFileDialog(QFileDialog& dialog, const char* kind, const QString& suggestedName)
{
    const QString start = FileDialogStartFolder(kind);
    dialog.setDirectory(start);
    if (!suggestedName.isEmpty())
        dialog.selectFile(QDir(start).filePath(suggestedName));
    // The list is tested as well, because front() on an empty one is undefined.
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    return RememberFileDialogFolder(kind, chosen ? dialog.selectedFiles().front() : QString());
}
