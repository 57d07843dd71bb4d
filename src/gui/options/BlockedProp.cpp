/*
 * Lists the blocked addresses and lets the user add, edit and delete them. The addresses live in
 * BlockedAddressEditor; BlockedAddressModel reads them from it by row, and the page keeps no copy.
 * Add and Delete go to the editor as one batch, with the list frozen and a progress window for
 * large batches, and then reset the model. An edit changes one row in place and just repaints.
 * Store hands over to the editor's Apply.
 */
#include "gui/options/BlockedProp.h"

#include "controls/DialogHelp.h"
#include "controls/Separator.h"
#include "gui/options/TextFieldDialogs.h"
#include "memberdaemon/BlockedAddressEditor.h"
#include "utility/address/AddressCheck.h"
#include "utility/address/AddressTexts.h"
#include "utility/log/Log.h"
#include "utility/process/WaitProgress.h"
#include "utility/runtime/MessageBox.h"

#include <QAbstractListModel>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>

#include <algorithm>
#include <functional>

// The page's template id, which names its help topic.
constexpr int kBlockedPageId = 390;

namespace {

// A batch has to be larger than this to get a wait window: 500 addresses run without one, 501 show
// it.
constexpr std::size_t kBlockedProgressAbove = 500;

// The list paints nothing while a batch changes it, and once after.
class FrozenBlockedList {
public:
    explicit FrozenBlockedList(QWidget* list) : list_(list)
    {
        // The list is null when a batch runs before BuildPage.
        if (list_)
            list_->setUpdatesEnabled(false);
    }
    ~FrozenBlockedList()
    {
        if (list_)
            list_->setUpdatesEnabled(true);
    }
    // A copy's destructor would turn painting back on while the original still needs it off.
    FrozenBlockedList(const FrozenBlockedList&) = delete;
    FrozenBlockedList& operator=(const FrozenBlockedList&) = delete;

private:
    QWidget* list_;
};

// The presenter's step of a batch advances the wait window when one is shown.
std::function<void()> BlockedBatchStep(CWaitProgress& progress)
{
    // An empty function tells the editor there is no step to report.
    if (!progress.IsActive())
        return {};
    // Holds a reference, so the progress object must outlive the batch that calls this.
    return [&progress] { progress.Step(); };
}

} // namespace

// The list asks for each shown row only, so lists of many thousands of addresses open at once.
class BlockedAddressModel : public QAbstractListModel {
public:
    explicit BlockedAddressModel(BlockedAddressEditor& editor) : editor_(editor) {}
    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : editor_.GetCount();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // A row whose address the editor refuses to give gets a placeholder, which keeps the
        // exception from passing through Qt's painting code.
        try {
            return QString::fromStdString(editor_.GetAt(index.row()));
        } catch (const BlockedAddressEditor::Exception&) {
            return QStringLiteral("** DELETED **");
        }
    }
    // Call this after the editor's content has changed. The views then ask for the row count again
    // and drop their selection, whose row numbers may no longer fit.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    BlockedAddressEditor& editor_;
};

CBlockedProp::CBlockedProp(DataLayer::BlockedAddressMapper& store,
                           std::shared_ptr<IListEntryDialogs> entryDialogs, QWidget* parent)
    : CPropertyPageExt("&Blocked Addresses", parent), entryDialogs_(std::move(entryDialogs)),
      editor_(std::make_unique<BlockedAddressEditor>(store)),
      model_(std::make_unique<BlockedAddressModel>(*editor_))
{
    setObjectName("blockedPage");
    SetDialogHelp(this, kBlockedPageId);
}

// Defined here because BlockedAddressModel is a complete type only in this file, and destroying
// its owner needs that.
CBlockedProp::~CBlockedProp() = default;

void CBlockedProp::BuildPage()
{
    list_ = new QListView(this);
    list_->setObjectName("blockedList");
    list_->setModel(model_.get());
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Spares the view from measuring each row, which matters with thousands of addresses.
    list_->setUniformItemSizes(true);
    auto* add = new QPushButton("A&dd...", this);
    add->setObjectName("add");
    add->setEnabled(entryDialogs_ != nullptr);
    delete_ = new QPushButton("Dele&te", this);
    delete_->setObjectName("delete");
    edit_ = new QPushButton("&Edit…", this);
    edit_->setObjectName("edit");
    auto* layout = new QGridLayout(this);
    layout->addWidget(new CStaticSeparator("Blocked addresses", this), 0, 0, 1, 2);
    layout->addWidget(list_, 1, 0, 4, 1);
    layout->addWidget(add, 1, 1);
    layout->addWidget(delete_, 2, 1);
    layout->addWidget(edit_, 3, 1);
    layout->addWidget(
        new QLabel("Click \"Add\" to create a new entry, \"Delete\" or \"Edit\" to remove or "
                   "change an existing one.",
                   this),
        5, 0, 1, 2);
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(list_, &QListView::doubleClicked, this, [this] { OnEdit(); });
    list_->installEventFilter(this);
    // The selection model belongs to the model set above, so this connection has to come after
    // setModel.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateButtons(); });
    // Nothing is selected yet, so this disables Edit and Delete.
    UpdateButtons();
}

bool CBlockedProp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            DeleteSelected();
            return true;
        }
        // Space would otherwise reach the list and act on its selection.
        if (key == Qt::Key_Space) {
            OnEdit();
            return true;
        }
    }
    return CPropertyPageExt::eventFilter(watched, event);
}

std::vector<int> CBlockedProp::SelectedRows() const
{
    std::vector<int> rows;
    if (!list_)
        return rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    // selectedIndexes() promises no order; sorting gives callers ascending rows, so clicking row 7
    // and then row 2 yields 2, 7.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CBlockedProp::UpdateButtons()
{
    const std::size_t selected = SelectedRows().size();
    edit_->setEnabled(selected == 1);
    delete_->setEnabled(selected >= 1);
}

int CBlockedProp::Count() const
{
    // Asks the editor rather than the list, so it also works before the page is built.
    return editor_->GetCount();
}

namespace {

// An entry of the Add dialog is one address a sender can have.
class BlockedAddressVerifier : public IListEntryDialogs::Verifier {
public:
    bool Verify(const std::string& entry, std::string& message) override
    {
        // The description doubles as the verdict: empty means the address is valid, otherwise it
        // is the message for the user.
        message = DescribeInvalidEmailAddress(entry);
        return message.empty();
    }
};

} // namespace

void CBlockedProp::OnAdd()
{
    BlockedAddressVerifier verifier;
    std::vector<std::string> entries;
    if (entryDialogs_->RunListEntryDialog(kEmailAddressesEntryDialogId, this,
                                          kAddressEntrySeparators, verifier, entries))
        AddAddresses(entries);
}

// One batch for the presenter however many addresses, and the list redrawn once at the end.
void CBlockedProp::AddAddresses(const std::vector<std::string>& addresses)
{
    CWaitProgress progress;
    if (addresses.size() > kBlockedProgressAbove)
        progress.Begin("Adding...", window(), int(addresses.size()), WaitBarEveryStep);
    {
        // The inner scope ends the freeze after the reset, so the list is painted once with its
        // final content, before it takes the focus.
        const FrozenBlockedList frozen(list_);
        editor_->AddNew(addresses, BlockedBatchStep(progress));
        model_->Reset();
    }
    if (list_)
        list_->setFocus();
}

void CBlockedProp::OnEdit()
{
    const std::vector<int> rows = SelectedRows();
    // A double click or Space can arrive with no row or several rows selected, regardless of the
    // Edit button's state.
    if (rows.size() != 1)
        return;
    CEmailAddressDialog dialog(editor_->GetAt(rows.front()), this);
    if (dialog.exec() == QDialog::Accepted)
        EditSelected(dialog.Address());
}

void CBlockedProp::EditSelected(const std::string& address)
{
    // The selection is read again here, since this method takes just the new address and can be
    // called without the dialog.
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1)
        return;
    // Both checks come before Modify, so a refused address leaves the entry unchanged.
    if (const std::string refusal = DescribeInvalidEmailAddress(address); !refusal.empty()) {
        ShowMessageWithContent(window(), "Invalid email address.", refusal, MB_ICONERROR);
        return;
    }
    if (editor_->IsUsedElsewhere(address, rows.front())) {
        ShowMessageWithContent(window(), "No such address.",
                               "The email address is already on the list.", MB_ICONERROR);
        return;
    }
    editor_->Modify(rows.front(), address);
    // The model emits no dataChanged for an edit. Repainting is enough, because data() reads the
    // address from the editor each time and the number of rows is the same.
    list_->viewport()->update();
}

void CBlockedProp::DeleteSelected()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    CWaitProgress progress;
    if (rows.size() > kBlockedProgressAbove)
        progress.Begin("Deleting...", window(), int(rows.size()), WaitBarEveryStep);
    {
        const FrozenBlockedList frozen(list_);
        // A failure is logged and not passed on, so the reset below still runs and the list shows
        // whatever the editor then holds.
        try {
            editor_->DeleteMany(rows, BlockedBatchStep(progress));
        } catch (const std::exception& error) {
            WriteLog(LogLevel::Warning, "Blocked addresses not deleted: %s", error.what());
        }
        model_->Reset();
    }
    // A model reset clears the selection without emitting selectionChanged, so the buttons have to
    // be updated by hand.
    UpdateButtons();
}

void CBlockedProp::Store()
{
    editor_->Apply();
}
