/*
 * Maps each kind of file choice to a dialog's mode, title, filters and folder kind, then runs that
 * dialog and returns the path. ChooseFile asks the hook first, and while one is set no dialog is
 * built. The hook is a single value shared by the whole program.
 */
#include "messageeditor/FileChooser.h"

#include "controls/FileDialogFolders.h"

#include <QFileDialog>

namespace {

// Returned by reference so that SetFileChooserHook can assign to it; the static is created on
// first use, so it is ready however early that comes.
FileChooserHook& Hook()
{
    static FileChooserHook hook;
    return hook;
}

struct DialogShape {
    QFileDialog::AcceptMode mode;
    const char* title;
    const char* filter;
    const char* defaultSuffix;
    const char* folderKind;
};

DialogShape ShapeOf(FileChoice choice)
{
    // Saving plain text offers no HTML filter. Attachment leaves the switch and takes the return
    // below it, which also gives the function a result for a value outside the enum.
    switch (choice) {
    case FileChoice::OpenMessage:
        return {QFileDialog::AcceptOpen, "Open",
                "EML Files (*.eml);;HTML Files (*.htm *.html);;Text Files (*.txt);;All Files (*)",
                "eml", FileDialogKind::message};
    case FileChoice::SaveHtmlMessage:
        return {QFileDialog::AcceptSave, "Save As",
                "EML File (*.eml);;HTML File (*.htm *.html);;Text File (*.txt)", "eml",
                FileDialogKind::message};
    case FileChoice::SaveTextMessage:
        return {QFileDialog::AcceptSave, "Save As", "EML File (*.eml);;Text File (*.txt)", "eml",
                FileDialogKind::message};
    case FileChoice::Picture:
        return {QFileDialog::AcceptOpen, "Insert Picture",
                "Pictures (*.gif *.jpg *.jpeg *.png *.bmp);;All Files (*)", "",
                FileDialogKind::picture};
    case FileChoice::Attachment:
        break;
    }
    return {QFileDialog::AcceptOpen, "Browse", "All Files (*)", "", FileDialogKind::attachment};
}

} // namespace

void SetFileChooserHook(FileChooserHook hook)
{
    Hook() = std::move(hook);
}

std::filesystem::path ChooseFile(QWidget* parent, FileChoice choice)
{
    if (Hook())
        return Hook()(choice);
    const DialogShape shape = ShapeOf(choice);
    QFileDialog dialog(parent, shape.title);
    dialog.setAcceptMode(shape.mode);
    dialog.setNameFilter(shape.filter);
    // Qt appends this suffix to a name typed without one, so "letter" becomes "letter.eml"; an
    // empty suffix appends nothing.
    dialog.setDefaultSuffix(shape.defaultSuffix);
    // Opening accepts only a file that exists, while saving must also accept a new name.
    dialog.setFileMode(shape.mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                             : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    return std::filesystem::path(RunFileDialog(dialog, shape.folderKind).toStdString());
}
