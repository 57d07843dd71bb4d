// The commands on the body: clipboard, formatting, fonts and colour, and the insertions.
#include "messageeditor/EditorCommands.h"

#include "controls/MessageEdit.h"
#include "deliverydaemon/LocalReferencePolicy.h"
#include "engine/DataFieldsEnumerator.h"
#include "messageeditor/FileChooser.h"
#include "messageeditor/InsertDialogs.h"
#include "messageeditor/MessageEditorWindow.h"
#include "messageeditor/PropertyDialog.h"
#include "utility/files/ReplaceFile.h"
#include "utility/html/AboutPrefix.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/ZqkException.h"
#include "utility/text/NumberRange.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>

#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The browser's command name for each toolbar id that needs no argument. Connect wires a handler
// for each entry and Format looks the name up again, so a new entry here needs no further code in
// this class.
const std::map<int, const char*>& EditingCommands()
{
    static const std::map<int, const char*> commands = {
        {EditorCommand::Bold, "bold"},
        {EditorCommand::Italic, "italic"},
        {EditorCommand::Underline, "underline"},
        {EditorCommand::AlignLeft, "justifyLeft"},
        {EditorCommand::AlignCenter, "justifyCenter"},
        {EditorCommand::AlignRight, "justifyRight"},
        {EditorCommand::Bullets, "insertUnorderedList"},
        {EditorCommand::Numbering, "insertOrderedList"},
        {EditorCommand::InsertHorizontalLine, "insertHorizontalRule"},
        {EditorCommand::IndentIncrease, "indent"},
        {EditorCommand::IndentDecrease, "outdent"},
    };
    return commands;
}

// The number the text starts with, 0 when it starts with no digit.
int LeadingNumber(const std::string& text)
{
    // The limit is tested before a digit is added, so the result cannot pass 1000009 and the int
    // cannot overflow. "18 pt" gives 18; "7654321" stops at 765432, since that is already over the
    // limit.
    int number = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || number > 100000)
            break;
        number = number * 10 + (c - '0');
    }
    return number;
}

void SelectEntry(QComboBox* box, const QString& text)
{
    if (text.isEmpty() || box->currentText().compare(text, Qt::CaseInsensitive) == 0)
        return;
    // The box only follows the page here, so its listeners are not told.
    const QSignalBlocker quiet(box);
    // The match ignores case but needs the whole text. A text the list lacks yields -1, which
    // leaves the box without a current entry.
    box->setCurrentIndex(box->findText(text, Qt::MatchFixedString));
}

// A name in the folder like the file's, numbered when the plain one is taken.
fs::path FreeNameIn(const fs::path& folder, const fs::path& file)
{
    fs::path target = folder / file.filename();
    // Each try starts again from the original stem: when "photo.png" is taken, "photo-2.png" is
    // tried, then "photo-3.png".
    for (int n = 2; fs::exists(target); ++n)
        target = folder / (file.stem().string() + "-" + std::to_string(n) +
                           file.extension().string());
    return target;
}

} // namespace

// Two rows and three columns give two rows of three empty cells each. With 0 columns the rows hold
// no cells, and with 0 rows the table is empty; negative counts act like 0.
std::string TableHtml(int rows, int columns, const std::string& width, const std::string& padding,
                      const std::string& spacing, const std::string& border,
                      const std::string& background)
{
    std::string cells;
    for (int row = rows; row > 0; --row) {
        cells += "<tr>";
        for (int column = 0; column < columns; ++column)
            cells += "<td></td>";
        cells += "</tr>";
    }
    return "<table width=\"" + width + "\" cellpadding=\"" + padding + "\" cellspacing=\"" +
           spacing + "\" border=\"" + border + "\" bgcolor=\"" + background + "\">" + cells +
           "</table>";
}

// Connect uses the toolbars at once, so the window must have built them before it creates this
// object.
CEditorCommands::CEditorCommands(CMessageEditorWindow& window) : window_(window)
{
    Connect();
}

// The command runs before this returns, so callers may capture their locals by reference. Steps
// finished before the error are not undone: a command must do its checks before it changes
// anything. An exception of another type passes through to the caller.
void CEditorCommands::Guarded(const char* failure, const std::function<void()>& command)
{
    try {
        command();
    } catch (const CZqkException& error) {
        ShowMessageWithContent(&window_, failure, error.GetMessage(), MB_ICONERROR);
    } catch (const std::exception& error) {
        ShowMessageWithContent(&window_, failure, error.what(), MB_ICONERROR);
    }
}

void CEditorCommands::Connect()
{
    CEditorToolbars& bars = window_.GetToolbars();
    // The window is the context object, so Qt drops these connections when the window is
    // destroyed. The handlers use this object, which the window owns.
    const auto on = [&](int id, auto handler) {
        QObject::connect(bars.Action(id), &QAction::triggered, &window_, handler);
    };
    on(EditorCommand::NewMessage, [this] { NewMessage(); });
    on(EditorCommand::Open, [this] { Open(); });
    on(EditorCommand::Save, [this] { SaveAs(); });
    on(EditorCommand::Attachments, [this] { Attachments(); });
    on(EditorCommand::Advanced, [this] { Advanced(); });
    on(EditorCommand::Cut, [this] { Clipboard("cut"); });
    on(EditorCommand::Copy, [this] { Clipboard("copy"); });
    on(EditorCommand::Paste, [this] { Clipboard("paste"); });
    on(EditorCommand::FontColor, [this] { FontColor(); });
    on(EditorCommand::InsertLink, [this] { InsertLink(); });
    on(EditorCommand::InsertPicture, [this] { InsertPicture(); });
    on(EditorCommand::InsertField, [this] { InsertField(); });
    on(EditorCommand::InsertTable, [this] { InsertTable(); });
    // The id is copied into a variable of its own because a structured binding cannot be captured
    // directly before C++20.
    for (const auto& [id, name] : EditingCommands())
        on(id, [this, id = id] { Format(id); });
    // The activated signals come only from a choice by the user. Setting an index in code, as
    // SelectEntry and SwitchFormat do, therefore does not run these handlers again.
    QObject::connect(bars.FormatCombo(), &QComboBox::activated, &window_,
                     [this](int index) { SwitchFormat(index); });
    QObject::connect(bars.FontCombo(), &QComboBox::textActivated, &window_,
                     [this](const QString& name) { FontName(name); });
    QObject::connect(bars.FontSizeCombo(), &QComboBox::textActivated, &window_,
                     [this](const QString& size) { FontSize(size); });
}

void CEditorCommands::Clipboard(const std::string& command)
{
    // A line edit with the focus takes the command before the body does, so that Paste while
    // typing in such a field does not land in the message. A command other than "cut" or "copy"
    // counts as paste.
    if (auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        if (command == "cut")
            box->cut();
        else if (command == "copy")
            box->copy();
        else
            box->paste();
        return;
    }
    if (IHtmlEditor* html = window_.GetHtmlEditor()) {
        html->RunClipboardCommand(command);
    } else if (CMessageEdit* text = window_.GetTextEditor()) {
        // Only the plain text of the clipboard, never pictures or formatting.
        if (command == "cut")
            text->cut();
        else if (command == "copy")
            text->copy();
        else
            text->insertPlainText(QApplication::clipboard()->text());
    }
}

void CEditorCommands::Format(int commandId)
{
    // An id without an entry in the table is ignored, as is a call without an HTML editor.
    const auto command = EditingCommands().find(commandId);
    if (IHtmlEditor* html = window_.GetHtmlEditor(); html && command != EditingCommands().end())
        html->ExecCommand(command->second);
}

void CEditorCommands::FontName(const QString& name)
{
    IHtmlEditor* html = window_.GetHtmlEditor();
    if (!html || name.isEmpty())
        return;
    html->ExecCommand("fontName", name.toStdString());
    // The choice was made in the combo box; handing the focus back lets the user go on typing in
    // the body.
    html->Widget()->setFocus();
}

void CEditorCommands::FontSize(const QString& size)
{
    IHtmlEditor* html = window_.GetHtmlEditor();
    if (!html || size.isEmpty())
        return;
    // The editing command takes a bare number, so whatever follows the digits in the entry is
    // dropped: "3 pt" would send "3".
    html->ExecCommand("fontSize", std::to_string(LeadingNumber(size.toStdString())));
    html->Widget()->setFocus();
}

void CEditorCommands::RefreshFontBoxes()
{
    // Cleared before the page is queried, so a selection change that arrives during the queries
    // can queue another refresh instead of being lost.
    refreshQueued_ = false;
    IHtmlEditor* html = window_.GetHtmlEditor();
    if (!html)
        return;
    SelectEntry(window_.GetToolbars().FontCombo(),
                QString::fromStdString(html->FontFamilyInEffect()));
    const int size = LeadingNumber(html->QueryCommandValue("fontSize"));
    // 0 means the page gave no size that starts with a digit; the box then keeps its entry, as the
    // font box does for an empty family name.
    if (size > 0)
        SelectEntry(window_.GetToolbars().FontSizeCombo(), QString::number(size));
}

// The browser tells of selection changes while the caret moves; the boxes are refreshed once
// the event has been handled, as the queries wait for the page.
void CEditorCommands::OnHtmlBodyShown()
{
    RefreshFontBoxes();
    IHtmlEditor* html = window_.GetHtmlEditor();
    // The callback is registered once for a body widget, although this runs after each load.
    // Another widget differs from watched_ and gets its own callback. The pointer is only
    // compared, never followed.
    if (!html || html->Widget() == watched_)
        return;
    watched_ = html->Widget();
    html->WhenSelectionChanges([this] {
        // Changes that come before the timer fires share one refresh, so a quick run of caret
        // moves does not query the page for each step.
        if (refreshQueued_)
            return;
        refreshQueued_ = true;
        QTimer::singleShot(0, &window_, [this] { RefreshFontBoxes(); });
    });
}

void CEditorCommands::FontColor()
{
    IHtmlEditor* html = window_.GetHtmlEditor();
    if (!html)
        return;
    // Reads the colour in effect to start the dialog with: "rgb(255, 128, 0)" gives 255, 128 and
    // 0. The pattern ends after the third number, so the alpha of an rgba value is ignored. A
    // value in another notation starts the dialog at black.
    const QRegularExpressionMatch rgb =
        QRegularExpression(R"(rgba?\((\d+),\s*(\d+),\s*(\d+))")
            .match(QString::fromStdString(html->QueryCommandValue("foreColor")));
    const QColor current = rgb.hasMatch() ? QColor(rgb.captured(1).toInt(),
                                                   rgb.captured(2).toInt(),
                                                   rgb.captured(3).toInt())
                                          : QColor(Qt::black);
    const QColor chosen = QColorDialog::getColor(current, &window_, "Font Color");
    // A cancelled dialog returns an invalid colour.
    if (!chosen.isValid())
        return;
    // Two hex digits for each channel, so 255, 128, 0 is sent as "#FF8000".
    html->ExecCommand("foreColor", QString::asprintf("#%02X%02X%02X", chosen.red(),
                                                     chosen.green(), chosen.blue())
                                       .toStdString());
}

// With nothing selected and the caret outside a link, the address itself becomes the link's
// text; otherwise the selection becomes the link, or the link under the caret is retargeted.
void CEditorCommands::InsertLink()
{
    IHtmlEditor* html = window_.GetHtmlEditor();
    if (!html)
        return;
    const std::string current = StripAboutPrefix(html->GetSelectedLinkHref());
    CInsertLinkDialog dialog(current, window_.GetHost().GetDataFields(), &window_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::string url = dialog.GetUrl();
    // An empty address changes nothing, even when the caret is in an existing link.
    if (url.empty())
        return;
    if (current.empty() && html->IsSelectionEmpty()) {
        // Only the visible text is escaped, as it is inserted as HTML; createLink below gets the
        // address as it is. For "page?a=1&b=2" the ampersand becomes an entity in the text but
        // stays plain in the target.
        const std::string text = QString::fromStdString(url).toHtmlEscaped().toStdString();
        if (!html->InsertSelectedHtml(text)) {
            ShowMessage(&window_, "Unable to insert!", MB_ICONERROR);
            return;
        }
        // createLink works on a selected range, so the text just inserted has to be selected at
        // this point. The selection is collapsed only afterwards; left in place, the next key
        // typed would replace the link's text.
        html->ExecCommand("createLink", url);
        html->CollapseSelection();
    } else {
        html->ExecCommand("createLink", url);
    }
    html->Widget()->setFocus();
}

// The picture is copied into the window's temporary folder beside the page, so the body
// refers to it by its bare name and it becomes an inline part when the body is stored. A file
// that holds no image is refused here, when the person can still pick another.
void CEditorCommands::InsertPicture()
{
    IHtmlEditor* html = window_.GetHtmlEditor();
    if (!html)
        return;
    const fs::path file = ChooseFile(&window_, FileChoice::Picture);
    if (file.empty())
        return;
    Guarded("The picture could not be inserted.", [&] {
        // The verdict comes before the copy, so a refused file leaves nothing in the temporary
        // folder. The exception carries the reason to the user through Guarded.
        const LocalReferenceDecision decision = LocalReferencePolicy::JudgePictureFile(file);
        if (decision.verdict != LocalReferenceVerdict::Embed)
            ThrowZqkException(DescribeRefusal(decision.verdict, file, LocalReferenceKind::Picture,
                                              "the page's folder"),
                              0);
        window_.RememberPickedPicture(file);
        // A free name is needed because an earlier picture of the same name may still be shown in
        // the body; overwriting its copy would change that picture too.
        const fs::path copy = FreeNameIn(window_.GetTempFolder(), file);
        // The bytes judged, not a second read of a file that may have changed since.
        if (const int error = ReplaceFileContents(copy, decision.content, 0600))
            throw std::system_error(error, std::generic_category(),
                                    "Failed to copy the picture to \"" + copy.string() + "\"");
        // A file name may hold characters that mean something in HTML. Escaping turns a double
        // quote into an entity, so that it cannot end the src attribute early.
        const QString name = QString::fromStdString(copy.filename().string()).toHtmlEscaped();
        if (!html->InsertHtmlAtSelection(QString("<img src=\"%1\">").arg(name).toStdString()))
            ShowMessage(&window_, "Unable to insert!", MB_ICONERROR);
    });
}

void CEditorCommands::InsertField()
{
    CInsertDataFieldDialog dialog(window_.GetHost().GetDataFields(), &window_);
    // The text is fetched inside the guarded call, so an error while it is put together is
    // reported in the same way as one during the insertion.
    if (dialog.exec() == QDialog::Accepted)
        Guarded("The field could not be inserted.",
                [&] { window_.InsertTextAtFocus(dialog.GetInsertText()); });
}

void CEditorCommands::InsertTable()
{
    // Counts beyond these make a table no message is written with, and the editor would stall
    // building it.
    constexpr NumberRange kColumns{0, 100};
    constexpr NumberRange kRows{0, 1000};
    CPropertyDialog dialog("Insert Table", &window_);
    // The captions serve as keys too: the values are read back below by the same strings, so a
    // caption must be changed in both places.
    dialog.AddProperty("Number of Columns", "2", kColumns);
    dialog.AddProperty("Number of Rows", "2", kRows);
    const std::pair<const char*, const char*> texts[] = {{"Width", "100%"},
                                                         {"Border", "0"},
                                                         {"Background Color", ""},
                                                         {"Cell Padding", "0"},
                                                         {"Cell Spacing", "0"}};
    for (const auto& [name, value] : texts)
        dialog.AddProperty(name, value);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto value = [&](const char* name) { return dialog.GetPropertyValue(name); };
    // A count that cannot be read becomes 0 further down, which gives a table without rows or
    // without cells instead of an error.
    const auto rows = kRows.Read(value("Number of Rows"));
    const auto columns = kColumns.Read(value("Number of Columns"));
    Guarded("The table could not be inserted.", [&] {
        window_.InsertTextAtFocus(TableHtml(rows.value_or(0), columns.value_or(0), value("Width"),
                                            value("Cell Padding"), value("Cell Spacing"),
                                            value("Border"), value("Background Color")));
    });
}
