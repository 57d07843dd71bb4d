/*
 * Turns static tables of commands into toolbar actions and keeps them in a map by command id. The
 * constructor does the building: it fills the main bar, then makes one body bar per entry of
 * kBodyGroups, with AddCommand and AddFontLists entering what they create in the map. Action,
 * SetCommandVisible and ApplyModes work later through that map, while ShowHtmlCommands walks the
 * list of body bars instead. The widgets belong to the Qt parent tree and this class holds plain
 * pointers to them, so it must not be used once the parent is gone.
 */
#include "messageeditor/EditorToolbars.h"

#include "controls/CommandIcons.h"
#include "messageeditor/ToolbarRows.h"

#include <QAction>
#include <QComboBox>
#include <QFontComboBox>
#include <QLabel>
#include <QToolBar>

#include <span>

namespace {

using Command = CEditorToolbars::Command;

// Table order is button order on the bar. Both commit commands are listed, and ApplyModes later
// leaves one of them visible. Ids have to be unique across the tables, because they are the keys
// of actions_.
const Command kMainCommands[] = {
    {EditorCommand::Commit, "ID_COMMIT", "Save && Close", "Finish editing and save the changes",
     "document-save"},
    {EditorCommand::CommitSend, "ID_COMMIT_SEND", "Send && Close",
     "Finish editing and send the message", "mail-send"},
    {EditorCommand::TestMailing, "ID_TEST_MAILING", "Preview...",
     "Preview this message by sending it to a test email address", "document-print-preview"},
    {EditorCommand::NewMessage, "ID_NEW_MESSAGE", "New",
     "Clear the contents of this message and start over", "document-new"},
    {EditorCommand::Open, "ID_OPEN", "Open...", "Open...", "document-open"},
    {EditorCommand::Save, "ID_SAVE", "Save As...", "Save to a file", "document-save-as"},
    {EditorCommand::Attachments, "ID_ATTACHMENTS", "Attach File...",
     "Add one or more file attachments to the message", "mail-attachment"},
    {EditorCommand::Advanced, "ID_ADVANCED", "Advanced", "Edit advanced properties",
     "document-properties"},
};

const Command kClipboardCommands[] = {
    {EditorCommand::Cut, "ID_CUT", "Cut", "Cut the selection and put it on the Clipboard",
     "edit-cut"},
    {EditorCommand::Copy, "ID_COPY", "Copy", "Copy the selection and put it on the Clipboard",
     "edit-copy"},
    {EditorCommand::Paste, "ID_PASTE", "Paste", "Insert Clipboard contents", "edit-paste"},
};

// The colour button follows the two lists that AddFontLists puts on the same bar.
const Command kFontCommands[] = {
    {EditorCommand::FontColor, "ID_FONT_COLOR", "Font Color", "Change font color",
     "format-text-color"},
};

const Command kStyleCommands[] = {
    {EditorCommand::Bold, "ID_BOLD", "Bold", "Bold", "format-text-bold"},
    {EditorCommand::Italic, "ID_ITALIC", "Italic", "Italic", "format-text-italic"},
    {EditorCommand::Underline, "ID_UNDERLINE", "Underline", "Underline", "format-text-underline"},
};

const Command kParagraphCommands[] = {
    {EditorCommand::AlignLeft, "ID_ALIGN_LEFT", "Align Left", "Align left", "format-justify-left"},
    {EditorCommand::AlignCenter, "ID_ALIGN_CENTER", "Center", "Center", "format-justify-center"},
    {EditorCommand::AlignRight, "ID_ALIGN_RIGHT", "Align Right", "Align right",
     "format-justify-right"},
    {EditorCommand::Bullets, "ID_BULLETS", "Bullets", "Bullets", "format-list-unordered"},
    {EditorCommand::Numbering, "ID_NUMBERING", "Numbering", "Numbering", "format-list-ordered"},
    {EditorCommand::IndentDecrease, "ID_INDENT_DECREASE", "Indent Decrease", "Decrease indent",
     "format-indent-less"},
    {EditorCommand::IndentIncrease, "ID_INDENT_INCREASE", "Indent Increase", "Increase indent",
     "format-indent-more"},
};

const Command kInsertCommands[] = {
    {EditorCommand::InsertLink, "ID_INSERT_LINK", "Insert Link", "Insert a link", "insert-link"},
    {EditorCommand::InsertPicture, "ID_INSERT_PICTURE", "Insert Picture", "Insert a picture",
     "insert-image"},
    {EditorCommand::InsertHorizontalLine, "ID_INSERT_HORIZONTAL_LINE", "Insert Horizontal Line",
     "Insert a horizontal line", "insert-horizontal-rule"},
    {EditorCommand::InsertTable, "ID_INSERT_TABLE", "Insert Table", "Insert a table",
     "insert-table"},
};

// The main bar names the commit and the preview beside their pictures; the other commands show
// the picture only (their names are in the tooltips), which keeps the bar as narrow as the window
// may become.
bool CaptionedOnMainBar(int id)
{
    // Qt leaves out the text of a low-priority action when the bar's style is text beside icon, so
    // this answer decides which captions the main bar shows.
    return id == EditorCommand::Commit || id == EditorCommand::CommitSend ||
           id == EditorCommand::TestMailing;
}

// The body's toolbars in their order.
struct BodyGroup {
    const char* objectName;
    const char* title;
    bool fontLists; // the font and size lists come first
    // A view of one of the tables above, not a copy; those arrays live as long as the program, so
    // it stays valid.
    std::span<const Command> commands;
};

// The clipboard group has to stay first: the constructor fills body_ in this order, and
// ShowHtmlCommands spares the bar at its front.
const BodyGroup kBodyGroups[] = {
    {"IDR_MESSAGE_EDITOR_BODY", "MessageEditor - Body", false, kClipboardCommands},
    {"bodyFontBar", "Font", true, kFontCommands},
    {"bodyStyleBar", "Text Style", false, kStyleCommands},
    {"bodyParagraphBar", "Paragraph", false, kParagraphCommands},
    {"bodyInsertBar", "Insert", false, kInsertCommands},
};

} // namespace

CEditorToolbars::CEditorToolbars(QWidget* parent)
    : main_(new QToolBar("Message Editor - Main", parent)), bodyRows_(new CToolbarRows(parent)),
      format_(new QComboBox(parent)), font_(new QFontComboBox(parent)),
      fontSize_(new QComboBox(parent))
{
    main_->setObjectName("IDR_MESSAGE_EDITOR_MAIN");
    main_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // AddCommand returns the new action so that the priority, which matters on this bar only, can
    // be set here.
    for (const Command& command : kMainCommands)
        AddCommand(main_, command)->setPriority(CaptionedOnMainBar(command.id)
                                                    ? QAction::NormalPriority
                                                    : QAction::LowPriority);
    main_->addSeparator();

    format_->setObjectName("ID_FORMAT");
    format_->setToolTip("Choose format of this message");
    format_->addItems({"HTML", "Plain Text"});
    auto* formatLabel = new QLabel("Format:", parent);
    formatLabel->setBuddy(format_);
    main_->addWidget(formatLabel);
    // A widget on a toolbar is shown and hidden through the action that addWidget returns, so that
    // action is what the map keeps for the list.
    actions_[EditorCommand::Format] = main_->addWidget(format_);

    for (const BodyGroup& group : kBodyGroups) {
        auto* bar = new QToolBar(group.title, bodyRows_);
        bar->setObjectName(group.objectName);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // The lists go in before the loop below, which puts the group's buttons to their right.
        if (group.fontLists)
            AddFontLists(bar);
        for (const Command& command : group.commands)
            AddCommand(bar, command);
        bodyRows_->AddToolbar(bar);
        body_.push_back(bar);
    }
    // In the command list of the editor, on no toolbar.
    actions_[EditorCommand::InsertField] = new QAction("Insert Field", parent);
    actions_[EditorCommand::InsertField]->setObjectName("ID_INSERT_FIELD");
    actions_[EditorCommand::InsertField]->setToolTip("Insert a data field");
}

// Meant to run once, for the one group with fontLists set: both combo boxes are single members,
// and a second call would append the sizes again.
void CEditorToolbars::AddFontLists(QToolBar* bar)
{
    font_->setObjectName("ID_FONT_COMBO");
    font_->setToolTip("Choose font");
    actions_[EditorCommand::FontCombo] = bar->addWidget(font_);
    fontSize_->setObjectName("ID_FONT_SIZE_COMBO");
    fontSize_->setToolTip("Choose font size");
    // The entry at index i reads i + 1: index 0 is "1" and index 6 is "7".
    for (int size = 1; size <= 7; ++size)
        fontSize_->addItem(QString::number(size));
    actions_[EditorCommand::FontSizeCombo] = bar->addWidget(fontSize_);
}

// The caption stays the button's accessible name where the button shows only the picture.
QAction* CEditorToolbars::AddCommand(QToolBar* bar, const Command& command)
{
    // A toolbar button shows "&&" of its caption as one "&".
    QAction* action = bar->addAction(CommandIcon(command.icon), command.caption);
    action->setObjectName(command.symbol);
    action->setToolTip(command.tooltip);
    // With no icon text set, Qt derives it from the caption without mnemonic marks and dots: "Save
    // && Close" gives "Save & Close" and "Open..." gives "Open".
    if (QWidget* button = bar->widgetForAction(action))
        button->setAccessibleName(action->iconText());
    // A second command with the same id would take over this entry, leaving the first button on
    // its bar but out of reach of Action.
    actions_[command.id] = action;
    return action;
}

QAction* CEditorToolbars::Action(int id) const
{
    // A lookup with find adds nothing to the map, whereas operator[] would insert a null action
    // for an unknown id.
    auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

void CEditorToolbars::ApplyModes(int saveMode, bool canTestMailing)
{
    // The two commit buttons exclude each other: mode 0 shows CommitSend and hides Commit, and any
    // other value does the reverse. The preview button depends on its own flag alone.
    SetCommandVisible(EditorCommand::CommitSend, saveMode == 0);
    SetCommandVisible(EditorCommand::Commit, saveMode != 0);
    SetCommandVisible(EditorCommand::TestMailing, canTestMailing);
}

// Every body bar but the clipboard's acts on HTML only. A bar whose commands are all hidden would
// still take its place in the rows, so the bars go too.
void CEditorToolbars::ShowHtmlCommands(bool show)
{
    // This sets whole bars at once and so overrides single settings: a command of these bars
    // hidden with SetCommandVisible appears again after a call with true. Hide single commands
    // after this call, not before.
    for (QToolBar* bar : body_) {
        if (bar == body_.front())
            continue;
        // The list includes the actions standing for the font and size boxes, so these follow the
        // buttons.
        for (QAction* action : bar->actions())
            action->setVisible(show);
        bar->setVisible(show);
    }
}

void CEditorToolbars::SetCommandVisible(int id, bool visible)
{
    // An id without an action is passed over silently.
    if (QAction* action = Action(id))
        action->setVisible(visible);
}

QWidget* CEditorToolbars::BodyRows() const
{
    // The conversion to QWidget needs the full CToolbarRows type, which the header only declares;
    // hence the body is here.
    return bodyRows_;
}
