#include "messageeditor/EditorToolbars.h"

#include <QAction>
#include <QComboBox>
#include <QFontComboBox>
#include <QLabel>
#include <QToolBar>

namespace {

struct Command {
    int id;
    const char* symbol;
    const char* caption;
    const char* tooltip;
};

const Command kMainCommands[] = {
    {EditorCommand::Commit, "ID_COMMIT", "Save && Close", "Finish editing and save the changes"},
    {EditorCommand::CommitSend, "ID_COMMIT_SEND", "Send && Close",
     "Finish editing and send the message"},
    {EditorCommand::TestMailing, "ID_TEST_MAILING", "Preview...",
     "Preview this message by sending it to a test email address"},
    {EditorCommand::NewMessage, "ID_NEW_MESSAGE", "New",
     "Clear the contents of this message and start over"},
    {EditorCommand::Open, "ID_OPEN", "Open...", "Open..."},
    {EditorCommand::Save, "ID_SAVE", "Save As...", "Save to a file"},
    {EditorCommand::Attachments, "ID_ATTACHMENTS", "Attach File...",
     "Add one or more file attachments to the message"},
    {EditorCommand::Advanced, "ID_ADVANCED", "Advanced", "Edit advanced properties"},
};

const Command kClipboardCommands[] = {
    {EditorCommand::Cut, "ID_CUT", "Cut", "Cut the selection and put it on the Clipboard"},
    {EditorCommand::Copy, "ID_COPY", "Copy", "Copy the selection and put it on the Clipboard"},
    {EditorCommand::Paste, "ID_PASTE", "Paste", "Insert Clipboard contents"},
};

const Command kFormattingCommands[] = {
    {EditorCommand::FontColor, "ID_FONT_COLOR", "Font Color", "Change font color"},
    {EditorCommand::Bold, "ID_BOLD", "Bold", "Bold"},
    {EditorCommand::Italic, "ID_ITALIC", "Italic", "Italic"},
    {EditorCommand::Underline, "ID_UNDERLINE", "Underline", "Underline"},
    {EditorCommand::AlignLeft, "ID_ALIGN_LEFT", "Align Left", "Align left"},
    {EditorCommand::AlignCenter, "ID_ALIGN_CENTER", "Center", "Center"},
    {EditorCommand::AlignRight, "ID_ALIGN_RIGHT", "Align Right", "Align right"},
    {EditorCommand::Bullets, "ID_BULLETS", "Bullets", "Bullets"},
    {EditorCommand::Numbering, "ID_NUMBERING", "Numbering", "Numbering"},
    {EditorCommand::InsertLink, "ID_INSERT_LINK", "Insert Link", "Insert a link"},
    {EditorCommand::InsertPicture, "ID_INSERT_PICTURE", "Insert Picture", "Insert a picture"},
    {EditorCommand::InsertHorizontalLine, "ID_INSERT_HORIZONTAL_LINE", "Insert Horizontal Line",
     "Insert a horizontal line"},
    {EditorCommand::InsertTable, "ID_INSERT_TABLE", "Insert Table", "Insert a table"},
    {EditorCommand::IndentDecrease, "ID_INDENT_DECREASE", "Indent Decrease", "Decrease indent"},
    {EditorCommand::IndentIncrease, "ID_INDENT_INCREASE", "Indent Increase", "Increase indent"},
};

const int kHtmlOnlyCommands[] = {
    EditorCommand::FontColor,      EditorCommand::Bold,
    EditorCommand::Italic,         EditorCommand::Underline,
    EditorCommand::AlignLeft,      EditorCommand::AlignCenter,
    EditorCommand::AlignRight,     EditorCommand::Bullets,
    EditorCommand::Numbering,      EditorCommand::IndentDecrease,
    EditorCommand::IndentIncrease, EditorCommand::InsertHorizontalLine,
    EditorCommand::InsertLink,     EditorCommand::InsertPicture,
    EditorCommand::InsertTable,    EditorCommand::FontCombo,
    EditorCommand::FontSizeCombo,
};

} // namespace

CEditorToolbars::CEditorToolbars(QWidget* parent)
    : main_(new QToolBar("Message Editor - Main", parent)),
      body_(new QToolBar("MessageEditor - Body", parent)), format_(new QComboBox(parent)),
      font_(new QFontComboBox(parent)), fontSize_(new QComboBox(parent))
{
    main_->setObjectName("IDR_MESSAGE_EDITOR_MAIN");
    body_->setObjectName("IDR_MESSAGE_EDITOR_BODY");
    main_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    body_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const Command& command : kMainCommands)
        AddCommand(main_, command.id, command.symbol, command.caption, command.tooltip);

    format_->setObjectName("ID_FORMAT");
    format_->setToolTip("Choose format of this message");
    format_->addItems({"HTML", "Plain Text"});
    auto* formatLabel = new QLabel("Format:", parent);
    formatLabel->setBuddy(format_);
    main_->addWidget(formatLabel);
    actions_[EditorCommand::Format] = main_->addWidget(format_);

    for (const Command& command : kClipboardCommands)
        AddCommand(body_, command.id, command.symbol, command.caption, command.tooltip);
    font_->setObjectName("ID_FONT_COMBO");
    font_->setToolTip("Choose font");
    actions_[EditorCommand::FontCombo] = body_->addWidget(font_);
    fontSize_->setObjectName("ID_FONT_SIZE_COMBO");
    fontSize_->setToolTip("Choose font size");
    for (int size = 1; size <= 7; ++size)
        fontSize_->addItem(QString::number(size));
    actions_[EditorCommand::FontSizeCombo] = body_->addWidget(fontSize_);
    for (const Command& command : kFormattingCommands)
        AddCommand(body_, command.id, command.symbol, command.caption, command.tooltip);
    // In the command list of the editor, on no toolbar.
    actions_[EditorCommand::InsertField] = new QAction("Insert Field", parent);
    actions_[EditorCommand::InsertField]->setObjectName("ID_INSERT_FIELD");
    actions_[EditorCommand::InsertField]->setToolTip("Insert a data field");
}

QAction* CEditorToolbars::AddCommand(QToolBar* bar, int id, const char* symbol, const char* caption,
                                     const char* tooltip)
{
    // A toolbar button shows "&&" of its caption as one "&".
    QAction* action = bar->addAction(caption);
    action->setObjectName(symbol);
    action->setToolTip(tooltip);
    actions_[id] = action;
    return action;
}

QAction* CEditorToolbars::Action(int id) const
{
    auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

void CEditorToolbars::ApplyModes(int saveMode, bool canTestMailing)
{
    SetCommandVisible(EditorCommand::CommitSend, saveMode == 0);
    SetCommandVisible(EditorCommand::Commit, saveMode != 0);
    SetCommandVisible(EditorCommand::TestMailing, canTestMailing);
}

void CEditorToolbars::ShowHtmlCommands(bool show)
{
    for (int id : kHtmlOnlyCommands)
        SetCommandVisible(id, show);
}

void CEditorToolbars::SetCommandVisible(int id, bool visible)
{
    if (QAction* action = Action(id))
        action->setVisible(visible);
}
