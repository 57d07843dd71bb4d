/*
 * Builds the editor window and moves one message between its widgets and its own composer. The
 * first show runs Initialize, which restores the position and calls LoadFromComposer; that fills
 * the headers and makes the body editor the message needs. Commit, TestMailing and
 * ChooseRecipients begin with StoreToComposer and stop if it throws; the first two then check the
 * headers and call the host. The active body follows from htmlEditor_ and textEditor_, of which
 * one at most is set. The temporary folder holds the HTML page and its pictures, so the body must
 * be stored before a reload empties it.
 */
#include "messageeditor/MessageEditorWindow.h"

#include "controls/AddressEdit.h"
#include "controls/DialogHelp.h"
#include "controls/MessageEdit.h"
#include "controls/PlainText.h"
#include "controls/WindowGeometry.h"
#include "deliverydaemon/ComposerCheck.h"
#include "deliverydaemon/ComposerRecipients.h"
#include "editors/BroadcastTargetRecipientModel.h"
#include "editors/RecipientPresenter.h"
#include "engine/DataFieldsEnumerator.h"
#include "engine/EngineRegistry.h"
#include "messageeditor/BrowserViews.h"
#include "messageeditor/DataFieldPanel.h"
#include "messageeditor/RecipientMailingListsDlg.h"
#include "messageeditor/RefusedReferencesBox.h"
#include "utility/files/Folders.h"
#include "utility/files/TempFolder.h"
#include "utility/files/TempNames.h"
#include "utility/files/TextFile.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace fs = std::filesystem;
using Composer = CMimeMessageComposer;

namespace {

constexpr const char* kPositionSection = "Message Editor";
// Stands for an entry missing from the settings, so it must lie outside the places and sizes a
// window can really have.
constexpr int kUnsetPosition = -32000;
constexpr int kMinimumWidth = 620;
constexpr int kMinimumHeight = 400;
constexpr double kFirstWidthShare = 0.6;
constexpr double kFirstHeightShare = 0.9;
constexpr const char* kPageName = "~message.htm";

} // namespace

// Runs the other constructor with a default composer and then adds the help topic, which that
// constructor does not set.
CMessageEditorWindow::CMessageEditorWindow(int saveMode, Host* host, QWidget* parent,
                                           HtmlEditorFactory htmlEditors)
    : CMessageEditorWindow(saveMode, host, Composer(), parent, std::move(htmlEditors))
{
    SetDialogHelp(this, kMessageEditorWindowId);
}

// The composer is copied, so edits stay in this window until the host is handed the copy. The
// leading :: picks the free function: a plain GetTempFolder() would be the member, which returns
// the very path being initialised here.
CMessageEditorWindow::CMessageEditorWindow(int saveMode, Host* host, const Composer& composer,
                                           QWidget* parent, HtmlEditorFactory htmlEditors)
    : QDialog(parent), saveMode_(saveMode), host_(host), composer_(composer),
      htmlEditors_(std::move(htmlEditors)),
      tempFolder_(CreateTempDirName(::GetTempFolder()))
{
    setObjectName("messageEditorWindow");
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    if (!htmlEditors_) {
        // The preparation belongs to the built-in browser view; a factory passed by the caller
        // skips it.
        htmlEditors_ = &MakeHtmlEditView;
        // Switching the body to HTML then changes only the body area, never the window.
        try {
            PrepareWindowForBrowserViews(*this);
        } catch (...) {
            // No destructor runs for a window that was never made.
            DeleteFolderRecursively(tempFolder_);
            throw;
        }
    }
    BuildControls();
}

CMessageEditorWindow::~CMessageEditorWindow()
{
    // A window that was not initialised has not had its saved position restored, and storing its
    // default geometry would overwrite the saved one.
    if (initialized_)
        StorePosition();
    // The editors go before the folder, because the HTML editor has loaded its page from there.
    RemoveBodyEditors();
    DeleteFolderRecursively(tempFolder_);
}

void CMessageEditorWindow::BuildControls()
{
    toolbars_ = std::make_unique<CEditorToolbars>(this);
    const auto header = [this](const char* name) {
        auto* edit = new CAddressEdit(this);
        edit->setObjectName(name);
        return edit;
    };
    from_ = header("from");
    to_ = header("to");
    replyTo_ = header("replyTo");
    cc_ = header("cc");
    bcc_ = header("bcc");
    subject_ = new QLineEdit(this);
    subject_->setObjectName("subject");
    toButton_ = new QPushButton("&To…", this);
    toButton_->setObjectName("toButton");
    // Push buttons in a QDialog are auto-default, so Enter could press this one; Enter in a header
    // box is meant to commit, see keyPressEvent.
    toButton_->setAutoDefault(false);

    auto* headers = new QGridLayout;
    // A label gets the box as its buddy, so that its Alt shortcut moves there. The To… button
    // passes through the same helper and is simply placed.
    const auto row = [headers](int line, QWidget* caption, QLineEdit* box) {
        if (auto* label = qobject_cast<QLabel*>(caption))
            label->setBuddy(box);
        headers->addWidget(caption, line, 0);
        headers->addWidget(box, line, 1);
    };
    row(0, new QLabel("&From:", this), from_);
    row(1, toButton_, to_);
    row(2, new QLabel("&Reply-To:", this), replyTo_);
    row(3, new QLabel("&Cc:", this), cc_);
    row(4, new QLabel("&Bcc:", this), bcc_);
    row(5, new QLabel("&Subject:", this), subject_);
    // Tab goes down the headers as they are laid out, the To… button before the box it fills,
    // and from Subject into the body (PutBodyAfterSubject), as in mail programs.
    QWidget::setTabOrder(from_, toButton_);

    // The panel reports a position in the catalogue. The host is asked afresh at each insertion
    // and the index is checked again, so a catalogue that is gone or has become shorter inserts
    // nothing.
    fields_ = new CDataFieldPanel(this, [this](std::size_t index) {
        const std::shared_ptr<CDataFieldsEnumerator> catalogue = host_->GetDataFields();
        if (catalogue && index < catalogue->GetCount())
            InsertTextAtFocus(catalogue->GetInsertText(index));
    });
    auto* body = new QWidget(this);
    body->setObjectName("bodyArea");
    bodyArea_ = new QVBoxLayout(body);
    bodyArea_->setContentsMargins(0, 0, 0, 0);
    auto* lower = new QHBoxLayout;
    lower->addWidget(fields_, 0);
    lower->addWidget(body, 1);
    fields_->setMaximumWidth(220);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolbars_->MainToolbar());
    layout->addLayout(headers);
    layout->addWidget(toolbars_->BodyRows());
    layout->addLayout(lower, 1);

    connect(subject_, &QLineEdit::textChanged, this, [this] { UpdateTitle(); });
    connect(toButton_, &QPushButton::clicked, this, [this] { ChooseRecipients(); });
    // Commit and CommitSend run the same method; the difference between saving and sending is left
    // to the host.
    connect(toolbars_->Action(EditorCommand::Commit), &QAction::triggered, this,
            [this] { Commit(); });
    connect(toolbars_->Action(EditorCommand::CommitSend), &QAction::triggered, this,
            [this] { Commit(); });
    connect(toolbars_->Action(EditorCommand::TestMailing), &QAction::triggered, this,
            [this] { TestMailing(); });
    // Made last, so that the toolbars, the boxes and the panel exist when its constructor receives
    // the window.
    commands_ = std::make_unique<CEditorCommands>(*this);
}

void CMessageEditorWindow::Initialize()
{
    if (initialized_)
        return;
    // Set before the work, so that a nested call returns at once; it also lets the destructor
    // store the position.
    initialized_ = true;
    for (CAddressEdit* box : {from_, to_, cc_, bcc_, replyTo_})
        box->Init();
    if (const std::shared_ptr<CDataFieldsEnumerator> catalogue = host_->GetDataFields())
        fields_->Fill(*catalogue);
    toolbars_->ApplyModes(saveMode_, host_->CanTestMailing());
    RestorePosition();
    LoadFromComposer();
    // The title names the kind of body, which is settled only once LoadFromComposer has made the
    // editor.
    UpdateTitle();
}

void CMessageEditorWindow::showEvent(QShowEvent* event)
{
    Initialize();
    QDialog::showEvent(event);
}

// InsertTextAtFocus and keyPressEvent look for the focus in this list, so a new header box has to
// be added here to take data fields and to commit on Enter.
std::vector<QLineEdit*> CMessageEditorWindow::HeaderBoxes() const
{
    return {from_, to_, replyTo_, cc_, bcc_, subject_};
}

// Overwrites the boxes and the body with the composer's message, so text that was not stored
// before is lost. A body editor of the right kind is reused; otherwise the switch makes one before
// the text goes in.
void CMessageEditorWindow::LoadFromComposer()
{
    ShowStoredText(*subject_, composer_.GetSubject());
    ShowStoredText(*from_, composer_.GetFrom());
    ShowStoredText(*cc_, composer_.GetCC());
    ShowStoredText(*bcc_, composer_.GetBCC());
    ShowStoredText(*replyTo_, composer_.GetReplyTo());

    const std::unique_ptr<Composer::Recipient> recipient = composer_.ParseRecipient();
    ShowStoredText(*to_, recipient->GetDisplayText());
    // The box accepts typing if the recipient is editable, and the button works if it is a
    // mailing-list choice; a recipient that is neither is merely displayed.
    to_->setEnabled(recipient->IsEditable());
    toButton_->setEnabled(dynamic_cast<Composer::RecipientMailingLists*>(recipient.get()) !=
                          nullptr);

    busy_ = true;
    const bool html = composer_.IsHtml();
    // Index 0 is HTML and 1 plain text, the same numbers that GetEditorMode returns.
    toolbars_->FormatCombo()->setCurrentIndex(html ? 0 : 1);
    busy_ = false;
    if (html) {
        if (GetEditorMode() != 0)
            SwitchToHtml();
        LoadHtmlBody();
        // Not reached when the page fails to load, since LoadHtmlBody throws then.
        commands_->OnHtmlBodyShown();
    } else {
        if (GetEditorMode() != 1)
            SwitchToPlainText();
        textEditor_->setPlainText(QString::fromStdString(composer_.GetPlainText()));
    }
}

// The pictures are written into the temporary folder afresh and the page is loaded from its
// file there, so the editor shows them and StoreToComposer finds them again.
void CMessageEditorWindow::LoadHtmlBody()
{
    DeleteFolderRecursively(tempFolder_);
    // GetHtmlPage writes into this folder, so it has to exist before the page is built.
    fs::create_directories(tempFolder_);
    const fs::path page = tempFolder_ / kPageName;
    SaveStringToFile(composer_.GetHtmlPage(tempFolder_), page);
    if (!htmlEditor_->LoadPage(page))
        ThrowZqkException("The message could not be shown in the editor.", 0);
}

// Copies headers, recipient and body from the widgets into the composer. Without a body editor the
// composer's body is left alone.
void CMessageEditorWindow::StoreToComposer()
{
    composer_.SetSubject(EditedText(*subject_));
    composer_.SetFrom(EditedText(*from_));
    composer_.SetCC(EditedText(*cc_));
    composer_.SetBCC(EditedText(*bcc_));
    composer_.SetReplyTo(EditedText(*replyTo_));
    const std::unique_ptr<Composer::Recipient> recipient = composer_.ParseRecipient();
    // ParseRecipient returns a separate object, so the new text has to be put back with
    // SetRecipient. A recipient that is not editable is left alone, because its box holds a
    // display text and not something typed.
    if (recipient->IsEditable()) {
        recipient->SetText(EditedText(*to_));
        composer_.SetRecipient(*recipient);
    }
    if (GetEditorMode() == 1) {
        composer_.SetPlainBody(textEditor_->toPlainText().toStdString());
    } else if (GetEditorMode() == 0) {
        // No value means a failed read, which is not the same as an empty page; throwing here
        // keeps a failure from wiping the composer's body.
        const std::optional<std::string> html = htmlEditor_->GetHtml();
        if (!html)
            ThrowZqkException("The message body could not be read from the editor; the "
                              "message has not been changed.",
                              0);
        ReportRefusedReferences(composer_.SetHtmlBody(*html, tempFolder_, pickedPictures_));
    }
}

void CMessageEditorWindow::ReportRefusedReferences(
    const CMimeMessageComposer::RefusedReferences& refused)
{
    CMimeMessageComposer::RefusedReferences news;
    for (const auto& reference : refused) {
        // The insertion succeeds only for a reference not seen before. If one save refuses a.png
        // and the next refuses a.png and b.png, the second warning names b.png alone.
        if (reportedReferences_.insert(reference.reference).second)
            news.push_back(reference);
    }
    ShowRefusedReferences(this, news);
}

void CMessageEditorWindow::ForgetReportedReferences()
{
    reportedReferences_.clear();
}

void CMessageEditorWindow::RememberPickedPicture(const fs::path& file)
{
    pickedPictures_.push_back(file);
}

// Deleting a widget also takes it out of its layout and its parent. The pointer must be cleared
// afterwards, because GetEditorMode reads the mode from it and a second call would delete it
// again.
void CMessageEditorWindow::RemoveBodyEditors()
{
    htmlEditor_.reset();
    delete textEditor_;
    textEditor_ = nullptr;
}

// Replaces the current body editor with a new, unfilled HTML one. The old text is not carried
// over: the caller stores it beforehand if it is wanted and loads the body afterwards. Updates are
// off meanwhile, so the gap between the two editors is not painted.
void CMessageEditorWindow::SwitchToHtml()
{
    setUpdatesEnabled(false);
    RemoveBodyEditors();
    htmlEditor_ = htmlEditors_(this);
    htmlEditor_->Widget()->setObjectName("htmlEditor");
    bodyArea_->addWidget(htmlEditor_->Widget());
    PutBodyAfterSubject(htmlEditor_->Widget());
    htmlEditor_->Widget()->setFocus();
    toolbars_->ShowHtmlCommands(true);
    setUpdatesEnabled(true);
}

// Takes over no text either; LoadFromComposer sets it after the switch.
void CMessageEditorWindow::SwitchToPlainText()
{
    setUpdatesEnabled(false);
    RemoveBodyEditors();
    textEditor_ = new CMessageEdit(this);
    textEditor_->setObjectName("textEditor");
    bodyArea_->addWidget(textEditor_);
    PutBodyAfterSubject(textEditor_);
    textEditor_->setFocus();
    toolbars_->ShowHtmlCommands(false);
    setUpdatesEnabled(true);
}

// A body made later would come last in the order of Tab, after the To… button and the toolbars.
void CMessageEditorWindow::PutBodyAfterSubject(QWidget* body)
{
    QWidget::setTabOrder(subject_, body);
}

// The mode is read from the editors themselves instead of being stored, so it cannot disagree with
// the body on screen.
int CMessageEditorWindow::GetEditorMode() const
{
    if (htmlEditor_)
        return 0;
    return textEditor_ ? 1 : -1;
}

// In a header box the text replaces the selection, as QLineEdit::insert does. With the focus
// elsewhere it goes to the body, and without a body editor nothing is inserted.
void CMessageEditorWindow::InsertTextAtFocus(const std::string& text)
{
    const QString inserted = QString::fromStdString(text);
    QWidget* focus = QApplication::focusWidget();
    for (QLineEdit* box : HeaderBoxes()) {
        if (focus == box) {
            box->insert(inserted);
            return;
        }
    }
    if (GetEditorMode() == 0) {
        if (!htmlEditor_->InsertHtmlAtSelection(text))
            ThrowZqkException(InternalErrorText(), 0);
    } else if (GetEditorMode() == 1) {
        textEditor_->insertPlainText(inserted);
        // Brings the focus to the body, so that typing goes on after the inserted text.
        textEditor_->setFocus();
    }
}

// Typing in the subject runs this through textChanged, but the body switches do not call it: code
// that changes the kind of body has to call it afterwards, as Initialize does.
void CMessageEditorWindow::UpdateTitle()
{
    // A title bar turns a direction character around as a box would: it names them.
    const QString subject =
        subject_->text().isEmpty() ? "Untitled" : ShownLabelText(EditedText(*subject_));
    // Both values go into one arg call, which fills the places in a single pass: a subject
    // containing %2 stays as typed, while chained calls would replace it with the body kind.
    setWindowTitle(
        QString("%1 - Message (%2)").arg(subject, GetEditorMode() == 0 ? "HTML" : "Plain Text"));
}

void CMessageEditorWindow::ReportError(const std::string& what, const std::exception& error)
{
    const auto* zqk = dynamic_cast<const CZqkException*>(&error);
    ShowMessageWithContent(this, what, zqk ? zqk->GetMessage() : error.what(), MB_ICONERROR);
}

// The order is store, check, remember, hand over. A failed store stops before the check; a refused
// check leaves the window open with the edits already in the composer and no address remembered.
void CMessageEditorWindow::Commit()
{
    try {
        StoreToComposer();
    } catch (const std::exception& error) {
        ReportError("The message could not be saved.", error);
        return;
    }
    if (!Composer::ConfirmCheckResult(composer_.CheckHeaders(), this))
        return;
    RememberAddresses();
    host_->OnCommit(composer_, *this);
}

// Takes the same steps as Commit and differs in the error text and the host call, so the two need
// to be kept in step.
void CMessageEditorWindow::TestMailing()
{
    try {
        StoreToComposer();
    } catch (const std::exception& error) {
        ReportError("The message could not be previewed.", error);
        return;
    }
    if (!Composer::ConfirmCheckResult(composer_.CheckHeaders(), this))
        return;
    RememberAddresses();
    host_->OnTestMailing(composer_, *this);
}

// Only what a message is saved or sent with is offered again, never a fragment typed on the way.
void CMessageEditorWindow::RememberAddresses() const
{
    // A disabled box, as To is for a recipient that cannot be edited, holds a display text instead
    // of a typed address and is skipped.
    for (const CAddressEdit* box : {from_, to_, cc_, bcc_, replyTo_})
        if (box->isEnabled())
            box->Remember();
}

// Storing first is what saves the person's edits: LoadFromComposer at the end refills the boxes
// and the body, and an HTML reload empties the picture folder.
void CMessageEditorWindow::ChooseRecipients()
{
    try {
        StoreToComposer();
    } catch (const std::exception& error) {
        ReportError("The recipients could not be chosen.", error);
        return;
    }
    const std::unique_ptr<Composer::Recipient> recipient = composer_.ParseRecipient();
    auto* lists = dynamic_cast<Composer::RecipientMailingLists*>(recipient.get());
    if (!lists)
        return;
    const DataLayer::CMailingLists& store =
        lists_ ? *lists_ : EngineRegistry::Instance().GetMailingLists();
    // The dialog works on this model, so a cancelled run leaves the composer's recipient as it
    // was.
    BroadcastTargetRecipientModel model(lists->GetTarget(), store);
    CRecipientMailingListsDlg dialog(this);
    RecipientPresenter presenter(dialog, model);
    if (!presenter.Run())
        return;
    composer_.SetRecipient(Composer::RecipientMailingLists(model.GetTarget()));
    LoadFromComposer();
}

void CMessageEditorWindow::RestorePosition()
{
    const int left = ReadIniInt(kPositionSection, "Left", kUnsetPosition);
    const int top = ReadIniInt(kPositionSection, "Top", kUnsetPosition);
    const int width = ReadIniInt(kPositionSection, "Width", kUnsetPosition);
    const int height = ReadIniInt(kPositionSection, "Height", kUnsetPosition);
    // One missing entry discards the whole stored place, so saved and default values are not
    // mixed.
    for (int value : {left, top, width, height}) {
        if (value == kUnsetPosition) {
            // Tall enough for a page of text below the headers and the toolbars.
            PlaceCentredOnScreen(*this, kFirstWidthShare, kFirstHeightShare);
            return;
        }
    }
    // Qt keeps the size within the window's limits: a stored 500 by 300 comes up as 620 by 400.
    setGeometry(left, top, width, height);
}

// The place of the window's inside, without the frame: the window manager draws the frame around
// it where it is asked, while a frame's place would be taken for the inside's once more at each
// opening, moving the window by the frame's width.
void CMessageEditorWindow::StorePosition()
{
    const QRect inside = geometry();
    WriteIniInt(inside.x(), kPositionSection, "Left");
    WriteIniInt(inside.y(), kPositionSection, "Top");
    WriteIniInt(inside.width(), kPositionSection, "Width");
    WriteIniInt(inside.height(), kPositionSection, "Height");
}

void CMessageEditorWindow::closeEvent(QCloseEvent* event)
{
    // An answer other than Yes ignores the event, so the window stays open with its edits.
    if (ShowMessageWithContent(this, "Close this window?",
                               "You may lose the changes you made unless you saved them.",
                               MB_YESNO | MB_ICONQUESTION) != IDYES) {
        event->ignore();
        return;
    }
    // Stored before the host is told, so the place is kept whatever the host then does with the
    // window.
    StorePosition();
    // The event is accepted here without the base class, because QDialog's closeEvent calls
    // reject(), which in this window leads back to close().
    event->accept();
    host_->OnClose(*this);
}

// Escape asks as the close box does.
void CMessageEditorWindow::reject()
{
    // QDialog's own reject would hide the window without the question and without telling the
    // host.
    close();
}

// Enter in a header box commits.
void CMessageEditorWindow::keyPressEvent(QKeyEvent* event)
{
    // A line edit lets Return pass on to its parent, which is how the key arrives here. With the
    // focus outside the header boxes, or with Shift, Ctrl or Alt held, it goes on to QDialog.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier) {
        const std::vector<QLineEdit*> boxes = HeaderBoxes();
        if (std::find(boxes.begin(), boxes.end(), QApplication::focusWidget()) != boxes.end()) {
            Commit();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}
