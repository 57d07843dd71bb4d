// The commands on the whole message: New, Open, Save As, the format switch, attachments and
// message options.
#include "messageeditor/EditorCommands.h"

#include "controls/MessageEdit.h"
#include "messageeditor/AttachmentsDialog.h"
#include "messageeditor/FileChooser.h"
#include "messageeditor/MessageEditorWindow.h"
#include "messageeditor/MessageOptionsDialog.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/ZqkException.h"

#include <QComboBox>

namespace fs = std::filesystem;

namespace {

// The extension without its dot, in lower case: "Letter.HTML" gives "html", and a name without an
// extension gives an empty string. The cast to unsigned char is needed because tolower is
// undefined for negative values.
std::string LowerExtension(const fs::path& file)
{
    std::string extension = file.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

} // namespace

void CEditorCommands::NewMessage()
{
    // "No" is the default button, so pressing Enter by habit keeps the message.
    if (ShowMessageWithContent(&window_, "Lose the changes?",
                               "Are you sure you want to lose the existing message and create an "
                               "empty one?",
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    Guarded("The message could not be created.", [this] {
        // The composer is changed first and the window then loaded from it; the other way round,
        // the window would show the old message.
        window_.GetComposer().Reset(false);
        window_.LoadFromComposer();
        window_.UpdateTitle();
        window_.ForgetReportedReferences();
    });
}

void CEditorCommands::Open()
{
    const fs::path file = ChooseFile(&window_, FileChoice::OpenMessage);
    if (!file.empty())
        OpenFile(file);
}

void CEditorCommands::OpenFile(const fs::path& file)
{
    const std::string extension = LowerExtension(file);
    // Checked before the composer is touched, so a file of another type leaves the open message as
    // it is.
    if (extension != "htm" && extension != "html" && extension != "eml" && extension != "txt") {
        ShowMessageWithContent(&window_, "Unrecognized file type.",
                               "Unable to open the file because it has an unsupported format.",
                               MB_ICONERROR);
        return;
    }
    Guarded("The message could not be opened.", [&] {
        CMimeMessageComposer& composer = window_.GetComposer();
        // Only the HTML import fills this; for the other types it stays empty.
        CMimeMessageComposer::RefusedReferences refused;
        if (extension == "eml")
            composer.LoadMessage(file);
        else if (extension == "txt")
            composer.ImportText(file);
        else
            refused = composer.ImportHtml(file);
        window_.LoadFromComposer();
        window_.UpdateTitle();
        // The old reports are dropped before the new refusals are passed on; in the reverse order
        // the ones from this file would be forgotten at once.
        window_.ForgetReportedReferences();
        window_.ReportRefusedReferences(refused);
    });
}

void CEditorCommands::SaveAs()
{
    const fs::path file =
        ChooseFile(&window_, window_.GetEditorMode() == 0 ? FileChoice::SaveHtmlMessage
                                                          : FileChoice::SaveTextMessage);
    if (!file.empty())
        SaveFile(file);
}

void CEditorCommands::SaveFile(fs::path file)
{
    // "letter" becomes "letter.eml", while "letter.v2" already has an extension and is turned down
    // below.
    if (!file.has_extension())
        file += ".eml";
    const std::string extension = LowerExtension(file);
    if (extension != "htm" && extension != "html" && extension != "eml" && extension != "txt") {
        ShowMessageWithContent(&window_, "Unrecognized file type.",
                               "Cannot save the message in this format.", MB_ICONERROR);
        return;
    }
    Guarded("The message could not be saved.", [&] {
        // The composer does the writing, so the editor's contents must reach it first; otherwise
        // the file would miss the latest edits.
        window_.StoreToComposer();
        CMimeMessageComposer& composer = window_.GetComposer();
        if (extension == "eml")
            composer.SaveMessage(file);
        else if (extension == "txt")
            composer.SaveAsText(file);
        else
            composer.SaveAsHtml(file);
    });
}

void CEditorCommands::SwitchFormat(int format)
{
    // The question below runs an event loop of its own, so a second call could arrive before the
    // first has finished; it returns at once.
    if (switching_)
        return;
    switching_ = true;
    QComboBox* list = window_.GetToolbars().FormatCombo();
    Guarded("The format could not be changed.", [&] {
        CMimeMessageComposer& composer = window_.GetComposer();
        if (format == 1 && window_.GetEditorMode() != 1) {
            // Stored first so that the emptiness test sees what is in the editor now. An empty
            // body has no formatting to lose and is switched without a question.
            window_.StoreToComposer();
            if (!composer.IsBodyEmpty() &&
                ShowMessageWithContent(&window_, "Change format?",
                                       "Changing the formatting of this message from HTML "
                                       "removes all the current formatting.",
                                       MB_YESNO | MB_ICONQUESTION) != IDYES) {
                list->setCurrentIndex(0);
            } else {
                // Throwing skips the reload, so the window keeps its HTML body, and Guarded shows
                // the message.
                if (!composer.ConvertToPlainText())
                    ThrowZqkException("The message cannot be turned into plain text.", 0);
                window_.LoadFromComposer();
            }
        } else if (format == 0 && window_.GetEditorMode() != 0) {
            window_.StoreToComposer();
            composer.ConvertToHtml();
            window_.LoadFromComposer();
        }
    });
    // Reached after a switch, a "No" and a reported error alike. The list is set from the mode
    // really in effect, so a choice that was not carried out does not stay selected.
    list->setCurrentIndex(window_.GetEditorMode() == 0 ? 0 : 1);
    window_.UpdateTitle();
    switching_ = false;
}

// The editor's body is not stored beforehand, so the message handed to the dialog still has the
// body as last loaded or stored.
void CEditorCommands::Attachments()
{
    CAttachmentsDialog dialog(window_.GetComposer().GetMessage(), &window_);
    dialog.exec();
}

void CEditorCommands::Advanced()
{
    EditMessageOptions(window_.GetComposer(), &window_);
}
