// The file dialogs of the message editor, each opened where a file of its kind was chosen last
// (the home folder at first). Tests answer them through a hook, as they answer message boxes, so
// the commands behind them run without a user.
#pragma once

#include <filesystem>
#include <functional>

class QWidget;

enum class FileChoice {
    OpenMessage,     // .eml, .htm/.html, .txt
    SaveHtmlMessage, // Save As while the body is HTML
    SaveTextMessage, // Save As while the body is plain text
    Picture,         // Insert Picture
    Attachment,      // the Attachments dialog's "Add"
};

// The chosen file; empty when the user cancelled.
std::filesystem::path ChooseFile(QWidget* parent, FileChoice choice);

using FileChooserHook = std::function<std::filesystem::path(FileChoice)>;
// Replaces the dialogs while set; an empty hook brings them back.
void SetFileChooserHook(FileChooserHook hook);
