/*
 * Shows the phone book's entries with the stored dial choices, and runs each phone-book operation
 * as a helper call off the GUI thread. List, add, edit and delete all go through RunHelper, which
 * numbers the call, runs the work on a worker and queues the answer back to the page. A successful
 * add or edit, and any answered delete, reads the list again with a second call. The default name,
 * the dial choice and the hang-up choice stay in the page until Store writes them, whereas changes
 * to the phone book take effect at once. The busy flag and the call number are touched on the GUI
 * thread only, so they need no lock.
 */
#include "gui/options/ConnectionProp.h"

#include "controls/DialogHelp.h"
#include "controls/Separator.h"
#include "engine/RasPhonebook.h"
#include "gui/status/WorkerThreads.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/StringTable.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/text/UnicodeCase.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// The Dial values of the three choices.
constexpr int kNeverDial = 0;
// The three values double as the button ids in dial_, so the checked id is stored as it is, and
// their order is what the clamp in LoadSettings relies on.
constexpr int kDialWhenNotConnected = 1;
constexpr int kAlwaysDial = 2;

// The page's template id, which names its help topic.
constexpr int kConnectionPageId = 165;

// The calls of every page: a call outlives its page until its helper has ended.
WorkerThreads& HelperCalls()
{
    static WorkerThreads calls;
    return calls;
}

// What "-list" gave, filled on the worker.
struct Listing {
    // The worker fills both fields before it queues the answer, and the page reads them when that
    // answer arrives, so the two threads never use them at the same time.
    std::vector<std::string> names;
    std::string leftOut;
};

} // namespace

// No control exists yet after construction: BuildPage creates them, which is why LoadSettings and
// Store test IsBuilt first.
CConnectionProp::CConnectionProp(const QString& caption, QWidget* parent)
    : CPropertyPageExt(caption, parent)
{
    setObjectName("dialUpPage");
    SetDialogHelp(this, kConnectionPageId);
}

CConnectionProp::~CConnectionProp()
{
    // The destructor asks the running helper to stop but does not wait for it. The worker may
    // still finish later; its queued answer then finds the page pointer null and does nothing.
    callStop_.request_stop();
}

std::size_t CConnectionProp::PendingCalls()
{
    return HelperCalls().Count();
}

// Blocks the caller until the worker threads have ended, so it belongs to the program's exit and
// not to the closing of a page.
void CConnectionProp::WaitForEndingCalls()
{
    HelperCalls().JoinAll();
}

void CConnectionProp::BuildPage()
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new CStaticSeparator("Dial-up connections", this));
    auto* explanation = new QLabel("Select a connection and click \"Set Default\" to select the "
                                   "default dial-up connection used by the program to connect "
                                   "to the Internet.",
                                   this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    list_ = new QListWidget(this);
    list_->setObjectName("connectionList");
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setUniformItemSizes(true); // rows are never measured one by one
    // Lets eventFilter see the list's key presses before the list handles them.
    list_->installEventFilter(this);
    auto button = [this](const char* text, const char* name, void (CConnectionProp::*action)()) {
        auto* pushButton = new QPushButton(text, this);
        pushButton->setObjectName(name);
        connect(pushButton, &QPushButton::clicked, this, action);
        return pushButton;
    };
    add_ = button("A&dd...", "addConnection", &CConnectionProp::OnAdd);
    delete_ = button("Dele&te", "deleteConnection", &CConnectionProp::OnDelete);
    edit_ = button("&Edit…", "editConnection", &CConnectionProp::OnEdit);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(list_, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(add_);
    buttons->addWidget(delete_);
    buttons->addWidget(edit_);
    buttons->addStretch();
    listRow->addLayout(buttons);
    layout->addLayout(listRow, 1);

    default_ = new QLabel(this);
    default_->setObjectName("defaultConnection");
    // Entry names and helper messages come from outside the program; as plain text, a name such as
    // "<b>x</b>" shows literally instead of as formatting.
    default_->setTextFormat(Qt::PlainText);
    // Alt+T is Delete's: a second button with it would leave both keys doing nothing.
    setDefault_ = button("&Set Default", "setDefault", &CConnectionProp::OnSetDefault);
    auto* defaultRow = new QHBoxLayout;
    defaultRow->addWidget(new QLabel("Default:", this));
    defaultRow->addWidget(default_, 1);
    defaultRow->addWidget(setDefault_);
    layout->addLayout(defaultRow);
    status_ = new QLabel(this);
    status_->setObjectName("phonebookStatus");
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->hide();
    layout->addWidget(status_);

    layout->addWidget(new CStaticSeparator("Dial-up options", this));
    dial_ = new QButtonGroup(this);
    const struct {
        int value;
        const char* text;
        const char* name;
    } choices[] = {
        {kNeverDial, "&Never dial a connection", "neverDial"},
        {kDialWhenNotConnected, "Dial &whenever there is no connection", "dialWhenNotConnected"},
        {kAlwaysDial, "Always dial my de&fault connection", "alwaysDial"}};
    for (const auto& choice : choices) {
        auto* button = new QRadioButton(choice.text, this);
        button->setObjectName(choice.name);
        // With the Dial value as id, LoadSettings finds the button from the setting and Store gets
        // the setting from the button.
        dial_->addButton(button, choice.value);
        layout->addWidget(button);
    }
    hangUp_ = new QCheckBox("&Hang up after sending and receiving", this);
    hangUp_->setObjectName("hangUp");
    layout->addWidget(hangUp_);

    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    LoadSettings();
}

void CConnectionProp::LoadSettings()
{
    if (!IsBuilt())
        return;
    // Undoes the disabling of an earlier ShowLoadFailure. It has to come before WriteControls,
    // since UpdateButtons leaves the buttons alone while the list is disabled.
    for (QWidget* child : findChildren<QWidget*>())
        child->setEnabled(true);
    defaultName_ = GetSettingString(Settings::Connection::Default);
    // The value is clamped because button() returns null for an unknown id: a stored 7 checks
    // button 2, a stored -3 checks button 0.
    const int dial = GetSettingInt(Settings::Connection::Dial);
    // The engine dials every cycle for any value above 1.
    dial_->button(std::clamp(dial, kNeverDial, kAlwaysDial))->setChecked(true);
    hangUp_->setChecked(GetSettingInt(Settings::Connection::HangUp) != 0);
    WriteControls();
    FillConnectionList(true);
}

void CConnectionProp::Store()
{
    if (!IsBuilt())
        return;
    SetSettingString(defaultName_, Settings::Connection::Default);
    // checkedId() is -1 when no button is checked; the lower bound turns that into 0, never dial.
    SetSettingInt(std::max(dial_->checkedId(), kNeverDial), Settings::Connection::Dial);
    SetSettingInt(hangUp_->isChecked() ? 1 : 0, Settings::Connection::HangUp);
}

// Call this on the GUI thread. `work` runs on the worker and must not touch the page; `finished`
// runs later on the GUI thread, and only if the page still exists and no newer call has started.
void CConnectionProp::RunHelper(std::function<void(const RasHelperLimits&)> work, Finished finished)
{
    // The old call is told to stop through its own source, then a new source is made: a stop
    // source that has been triggered stays triggered and would end the new call at once.
    callStop_.request_stop();
    callStop_ = std::stop_source();
    const unsigned call = ++call_;
    busy_ = true;
    UpdateButtons();
    // The worker gets its own copy of the limits, so a later SetHelperLimits cannot change them
    // under a running call.
    RasHelperLimits limits = limits_;
    limits.stop = callStop_.get_token();
    HelperCalls().Start([page = QPointer<CConnectionProp>(this), call, limits,
                         work = std::move(work), finished = std::move(finished)]() mutable {
        // An exception that left the thread function would end the program, so both kinds are
        // turned into text here. An empty text means success to `finished`.
        std::string error;
        try {
            work(limits);
        } catch (const CZqkException& failure) {
            error = failure.GetMessage();
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        // Only a queued call reaches the page, and only while it is there: the worker touches
        // no widget.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [page, call, error, finished = std::move(finished)] {
                // If call 3 is still running when call 4 starts, call_ is 4, and the late answer
                // of call 3 is dropped without clearing the busy flag that now belongs to call 4.
                if (!page || call != page->call_)
                    return;
                // The flag and the status are reset before `finished`, because `finished` may
                // start the next call, which sets both again. The UpdateButtons after it then sees
                // the state of that new call.
                page->busy_ = false;
                page->ShowStatus({});
                finished(error);
                page->UpdateButtons();
            },
            Qt::QueuedConnection);
    });
}

// Returns at once; the list keeps its old rows until the answer arrives. On failure a load
// disables the page, while a later re-read shows a box and leaves the rows as they are.
void CConnectionProp::FillConnectionList(bool loading, int selectRow)
{
    ShowStatus("Reading the dial-up connections...");
    // Shared by both lambdas, so the data lives until the later of the two is gone, even when the
    // answer is dropped.
    auto listing = std::make_shared<Listing>();
    RunHelper(
        [listing](const RasHelperLimits& limits) {
            listing->leftOut = DescribeLeftOut(ListRasEntries(listing->names, limits));
        },
        [this, listing, loading, selectRow](const std::string& error) {
            if (error.empty())
                ShowEntries(listing->names, loading, selectRow, listing->leftOut);
            else if (loading)
                ShowLoadFailure(error);
            else
                ShowMessage(window(), error, MB_OK | MB_ICONERROR);
        });
}

// In one step: a list of thousands of names is no slower to show than a short one.
void CConnectionProp::ShowEntries(const std::vector<std::string>& names, bool loading,
                                  int selectRow, const std::string& leftOut)
{
    QStringList texts;
    texts.reserve(int(names.size()));
    bool defaultListed = false;
    for (const std::string& name : names) {
        texts.push_back(QString::fromStdString(name));
        // The comparison ignores case, so a stored "office" counts as listed when the phone book
        // has "Office".
        defaultListed = defaultListed || EqualsNoCase(name, defaultName_);
    }
    list_->clear();
    list_->addItems(texts);
    // A stored default that is gone from the phone book shows, and is stored, as none.
    if (loading && !defaultListed)
        defaultName_.clear();
    // The phone book may have changed since the row was remembered, so a row past the new end
    // selects nothing; so does the default of -1.
    if (selectRow >= 0 && selectRow < list_->count())
        list_->setCurrentRow(selectRow);
    ShowStatus(QString::fromStdString(leftOut));
    WriteControls();
}

// Without the phone book nothing on the page can be chosen sensibly; the reason stays readable.
void CConnectionProp::ShowLoadFailure(const std::string& error)
{
    // The status label is left out so that the reason is not greyed. UpdateButtons, which runs
    // after this in the same answer, sees the disabled list and does not enable the buttons again.
    for (QWidget* child : findChildren<QWidget*>())
        if (child != status_)
            child->setEnabled(false);
    ShowStatus(QString::fromStdString(error));
}

void CConnectionProp::OnAdd()
{
    if (busy_)
        return;
    ShowStatus("Waiting for the dial-up helper to add a connection...");
    RunHelper([](const RasHelperLimits& limits) { CreateRasPhonebookEntry(limits); },
              [this](const std::string& error) {
                  if (!error.empty()) {
                      ShowMessage(window(), error, MB_OK | MB_ICONERROR);
                      return;
                  }
                  // Runs inside the answer of the add call and starts a second call to read the
                  // list. After a failure the list is left as it was.
                  FillConnectionList(false);
              });
}

void CConnectionProp::OnDelete()
{
    // The names are taken before the question is asked, so exactly the entries selected at the
    // click or key press are deleted.
    const std::vector<std::string> names = SelectedNames();
    if (busy_ || names.empty())
        return;
    // No is the default button, so an accidental Enter deletes nothing.
    if (ShowMessageFromResource(window(), StringId::DeleteSelection,
                                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    ShowStatus("Deleting...");
    // The first failure ends the batch; the list then shows what the helper still holds.
    RunHelper(
        [names](const RasHelperLimits& limits) {
            // One helper call per name, in list order. With A, B and C selected and B failing, A
            // is gone and C is untouched, which is why the list is read again after an error too.
            for (const std::string& name : names)
                DeleteRasPhonebookEntry(name, limits);
        },
        [this](const std::string& error) {
            if (!error.empty())
                ShowMessage(window(), error, MB_OK | MB_ICONERROR);
            FillConnectionList(false);
        });
}

void CConnectionProp::OnEdit()
{
    const std::vector<std::string> names = SelectedNames();
    if (busy_ || names.size() != 1)
        return;
    // The row is remembered and not the name, because the edit may rename the entry.
    const int row = list_->row(list_->selectedItems().front());
    ShowStatus("Waiting for the dial-up helper to edit the connection...");
    RunHelper([name = names.front()](
                  const RasHelperLimits& limits) { EditRasPhonebookEntry(name, limits); },
              [this, row](const std::string& error) {
                  if (!error.empty()) {
                      ShowMessage(window(), error, MB_OK | MB_ICONERROR);
                      return;
                  }
                  FillConnectionList(false, row);
              });
}

// Changes the page's copy only, and needs no helper; that is why UpdateButtons leaves this button
// usable while a call runs.
void CConnectionProp::OnSetDefault()
{
    const std::vector<std::string> names = SelectedNames();
    if (names.size() != 1)
        return;
    defaultName_ = names.front();
    WriteControls();
}

// In list order.
std::vector<std::string> CConnectionProp::SelectedNames() const
{
    // Walks the rows because selectedItems() promises no particular order.
    std::vector<std::string> names;
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->isSelected())
            names.push_back(list_->item(row)->text().toStdString());
    return names;
}

void CConnectionProp::WriteControls()
{
    default_->setText(QString::fromStdString(defaultName_));
    UpdateButtons();
}

void CConnectionProp::UpdateButtons()
{
    // A disabled list means that the load failed; enabling buttons then would undo
    // ShowLoadFailure.
    if (!IsBuilt() || !list_->isEnabled())
        return;
    const auto selected = list_->selectedItems().size();
    add_->setEnabled(!busy_);
    delete_->setEnabled(!busy_ && selected >= 1);
    edit_->setEnabled(!busy_ && selected == 1);
    setDefault_->setEnabled(selected == 1);
}

// An empty text also hides the label, so it takes no room in the layout while there is nothing to
// say.
void CConnectionProp::ShowStatus(const QString& text)
{
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
}

bool CConnectionProp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true keeps the key from the list. OnDelete makes its own checks, so pressing
        // the key while a call runs or with nothing selected does nothing.
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            OnDelete();
            return true;
        }
    }
    return CPropertyPageExt::eventFilter(watched, event);
}
