// Where the program's file dialogs open. The process works in its data folder, which is no place
// for a person's own files: a dialog opens in the folder last used for its kind of file while that
// folder still exists, and in the home folder before and after. Remembered for the run; GUI thread.
#pragma once

#include <QString>

class QFileDialog;

// The kinds of files whose dialogs remember their folder apart.
namespace FileDialogKind {
inline constexpr const char* archive = "archive";       // backups and restores
inline constexpr const char* log = "log";               // the event log saved as text
inline constexpr const char* message = "message";       // messages opened and saved
inline constexpr const char* picture = "picture";       // pictures inserted into messages
inline constexpr const char* attachment = "attachment"; // files attached to messages
inline constexpr const char* members = "members";       // subscriber imports and exports
inline constexpr const char* report = "report";         // a list's exported reports
} // namespace FileDialogKind

// The folder a dialog for that kind of file opens in.
QString FileDialogStartFolder(const char* kind);
// Remembers the folder of the file chosen for that kind; an empty file (a cancelled dialog)
// changes nothing. Answers the file, so that a dialog's answer can pass through.
QString RememberFileDialogFolder(const char* kind, const QString& chosenFile);

// Runs the dialog from the kind's start folder, offering `suggestedName` there when one is given,
// and remembers where the user chose. The first chosen file; empty when cancelled.
QString RunFileDialog(QFileDialog& dialog, const char* kind, const QString& suggestedName = {});
