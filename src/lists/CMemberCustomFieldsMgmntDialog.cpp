/*
 * Adds and deletes the custom fields of a set of subscribers, applying each change at once through
 * the editor. The dialog is the editor's view: it passes names to AddField and RemoveField, calls
 * Refresh after a change, and shows names, errors and progress through the Show and Progress
 * methods. The view is attached once the controls exist and detached in the destructor, so the
 * editor must outlive the dialog. Enter and the delete keys are handled here rather than left to
 * Qt's defaults.
 */
#include "lists/CMemberCustomFieldsMgmntDialog.h"

#include "controls/BuddyLabel.h"
#include "controls/DialogHelp.h"
#include "controls/PlainText.h"

#include "utility/runtime/MessageBox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// The dialog's template id, which names its help topic.
constexpr int kSubscriberFieldsDialogId = 408;

namespace {

constexpr int kNameId = 1036;
// Up to this many steps no progress window opens: a count of 100 stays quiet, 101 shows one.
constexpr int kQuietRemoval = 100;

} // namespace

CMemberCustomFieldsMgmntDialog::CMemberCustomFieldsMgmntDialog(
    MemberCustomFieldsManagementEditor& editor, QWidget* parent)
    : CDialogExt(parent), editor_(editor)
{
    setObjectName("memberFieldsDialog");
    setWindowTitle("Custom Fields");
    auto* layout = new QVBoxLayout(this);
    auto* addRow = new QHBoxLayout;
    name_ = new QLineEdit(this);
    name_->setObjectName("name");
    ShowStoredText(*name_, {});
    layout->addWidget(
        MakeBuddyLabel("T&ype a name for the new field and click \"Add\".", name_, this));
    SetControlId(kNameId, name_);
    auto* add = new QPushButton("A&dd", this);
    add->setObjectName("add");
    connect(add, &QPushButton::clicked, this, [this] { Add(); });
    addRow->addWidget(name_, 1);
    addRow->addWidget(add);
    layout->addLayout(addRow);
    fields_ = new QListWidget(this);
    fields_->setObjectName("fields");
    // The list has the focus when a row is selected by click or arrow key, so its key presses must
    // be caught here to make Delete work on it.
    fields_->installEventFilter(this);
    layout->addWidget(fields_, 1);
    auto* buttons = new QHBoxLayout;
    delete_ = new QPushButton("Dele&te", this);
    delete_->setObjectName("delete");
    delete_->setEnabled(false);
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(fields_, &QListWidget::itemSelectionChanged, this,
            [this] { delete_->setEnabled(!fields_->selectedItems().isEmpty()); });
    buttons->addWidget(delete_);
    buttons->addStretch();
    auto* ok = new QPushButton("OK", this);
    ok->hide(); // Enter: adds the typed name, or closes when there is none
    SetOkButton(ok);
    auto* close = new QPushButton("Close", this);
    close->setObjectName("close");
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    buttons->addWidget(MakeHelpButton(this, kSubscriberFieldsDialogId));
    layout->addLayout(buttons);
    layout->addWidget(new QLabel("Note: All changes made on this window are applied immediately; "
                                 "there's no way to undo the changes.",
                                 this));
    // Attach before refreshing, and both after the widgets are built: ShowFields uses fields_ and
    // delete_.
    editor_.AttachView(this);
    editor_.Refresh();
}

CMemberCustomFieldsMgmntDialog::~CMemberCustomFieldsMgmntDialog()
{
    editor_.DetachView(this);
}

void CMemberCustomFieldsMgmntDialog::Add()
{
    // The name is trimmed before it is added. The box is cleared on success only, so a refused
    // name stays there to be corrected.
    if (editor_.AddField(QString::fromStdString(EditedText(*name_)).trimmed().toStdString(),
                         this)) {
        editor_.Refresh();
        name_->clear();
    }
}

void CMemberCustomFieldsMgmntDialog::accept()
{
    // The test uses the untrimmed text, so a box holding just spaces goes to Add instead of
    // closing the dialog.
    if (name_->text().isEmpty())
        CDialogExt::accept();
    else
        Add();
}

void CMemberCustomFieldsMgmntDialog::DeleteSelected()
{
    const QList<QListWidgetItem*> selected = fields_->selectedItems();
    if (selected.isEmpty())
        return;
    // Copied out of the item now, because ShowFields clears the list and destroys its items.
    const std::string name = selected.front()->text().toStdString();
    // "No" is the default button, so pressing Enter in the question does not delete; any answer
    // but Yes leaves the field alone.
    if (ShowMessageWithContent(this, "Delete this field?",
                               "IMPORTANT: This field will be removed from all subscriber "
                               "entries; there's no way to undo this action.",
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    editor_.RemoveField(name);
    editor_.Refresh();
}

// A dialog presses its default button on Enter only while the button shows, and OK is hidden here.
void CMemberCustomFieldsMgmntDialog::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the numeric keypad arrives with KeypadModifier, which is masked out so that both
    // Enter keys work. Combinations such as Ctrl+Enter go to the base class.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        OnOk();
        return;
    }
    CDialogExt::keyPressEvent(event);
}

bool CMemberCustomFieldsMgmntDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == fields_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            DeleteSelected();
            // Returning true consumes the key, so the list widget does not handle it as well.
            return true;
        }
    }
    return CDialogExt::eventFilter(watched, event);
}

void CMemberCustomFieldsMgmntDialog::ShowFields(const std::vector<std::string>& names)
{
    fields_->clear();
    for (const std::string& name : names)
        fields_->addItem(QString::fromStdString(name));
    // A refilled list has no selection, so Delete stays off until a row is picked again.
    delete_->setEnabled(false);
}

void CMemberCustomFieldsMgmntDialog::ShowError(const std::string& message)
{
    // The id is the one registered for the name box, which ties the message to that control.
    ShowValidationError(kNameId, message, true);
}

void CMemberCustomFieldsMgmntDialog::BeginProgress(int count)
{
    // A window that is already open is kept, so a second Begin does not restart its count.
    if (progress_ || count <= kQuietRemoval)
        return;
    progress_ = std::make_unique<CWaitProgress>();
    progress_->Begin("Updating subscriber entries", this, count, WaitBarEveryStep);
}

void CMemberCustomFieldsMgmntDialog::StepProgress()
{
    // Steps also arrive for short runs that opened no window, and are then ignored.
    if (progress_)
        progress_->Step(1, true);
}

void CMemberCustomFieldsMgmntDialog::EndProgress()
{
    progress_.reset();
}

void ManageSubscriberFields(MemberDaemon::MemberRecordCollection members, QWidget* owner)
{
    // The editor is declared before the dialog so that it is destroyed after it; the dialog's
    // destructor still calls DetachView on it.
    MemberCustomFieldsManagementEditor editor(std::move(members));
    CMemberCustomFieldsMgmntDialog dialog(editor, owner);
    dialog.exec();
}
