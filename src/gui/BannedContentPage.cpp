/*
 * Shows the banned-content entries as a list page where they can be added and deleted. Changes go
 * to the editor, not to the model: the handlers alter its entries, then NotifyViews has ShowItems
 * rebuild the rows from the map it is given. The key stored in each row leads a deletion back to
 * its entry. OnApply has the editor save.
 */
#include "gui/BannedContentPage.h"

#include "controls/ReportCtrl.h"
#include "controls/Separator.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kKeyRole = Qt::UserRole;

// The banned-content dialog accepts whatever is typed.
class AcceptEverything : public IListEntryDialogs::Verifier {
public:
    bool Verify(const std::string&, std::string&) override { return true; }
};

} // namespace

CBannedContentProp::CBannedContentProp(BannedContentStore& store,
                                       std::shared_ptr<IListEntryDialogs> entryDialogs,
                                       QWidget* parent)
    : CPropertyPageExt("Banned &Content", parent), editor_(store),
      entryDialogs_(std::move(entryDialogs))
{
    setObjectName("bannedContent");
    editor_.AddView(this);
}

CBannedContentProp::~CBannedContentProp()
{
    editor_.RemoveView(this);
}

void CBannedContentProp::BuildPage()
{
    model_ = new QStandardItemModel(this);
    list_ = new CListCtrlEx(this);
    list_->setObjectName("list");
    list_->setModel(model_);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->installEventFilter(this);
    add_ = new QPushButton("A&dd...", this);
    delete_ = new QPushButton("Dele&te", this);
    add_->setObjectName("add");
    delete_->setObjectName("delete");
    add_->setEnabled(entryDialogs_ != nullptr);
    SetControlId(1372, list_);
    SetControlId(1033, add_);
    SetControlId(1032, delete_);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add_);
    buttons->addWidget(delete_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new CStaticSeparator("Banned content for incoming mail", this));
    layout->addWidget(new QLabel(
        "Click \"Add\" to create a new entry, or \"Delete\" to remove an existing one.", this));
    layout->addWidget(list_);
    layout->addLayout(buttons);

    connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
    // ShowItems tests only model_ but also uses list_ and delete_, so the first fill must wait
    // until all three exist.
    editor_.NotifyViews();
}

void CBannedContentProp::ShowItems(const std::map<int, std::string>& items)
{
    if (!model_)
        return; // not built yet: BuildPage asks for the items
    list_->setUpdatesEnabled(false);
    // Each call rebuilds every row, in ascending key order as std::map yields them; the old items
    // and their selection go.
    model_->clear();
    for (const auto& [key, content] : items) {
        auto* item = new QStandardItem(QString::fromStdString(content));
        item->setData(key, kKeyRole);
        model_->appendRow(item);
    }
    list_->setUpdatesEnabled(true);
    UpdateButtons();
}

void CBannedContentProp::UpdateButtons()
{
    // Follows the number of rows, not the selection; OnDelete returns early when nothing is
    // selected.
    delete_->setEnabled(model_->rowCount() > 0);
}

void CBannedContentProp::OnAdd()
{
    EnsureBuilt();
    AcceptEverything verifier;
    std::vector<std::string> entries;
    if (!entryDialogs_ ||
        !entryDialogs_->RunListEntryDialog(kBannedContentEntryDialogId, this, kLineEntrySeparators,
                                           verifier, entries))
        return;
    for (const std::string& entry : entries)
        editor_.Add(entry);
    // Notified once for the whole batch, not per entry.
    editor_.NotifyViews();
}

void CBannedContentProp::OnDelete()
{
    EnsureBuilt();
    std::vector<int> rows = list_->GetSelectedRowIndexes();
    if (rows.empty())
        return;
    std::sort(rows.begin(), rows.end());
    // Row numbers hold only until the model is rebuilt, so the keys are all read before
    // NotifyViews. With keys 4, 7 and 9 in rows 0 to 2, selecting rows 2 and 0 deletes keys 4 and
    // 9.
    for (int row : rows)
        editor_.Delete(model_->item(row)->data(kKeyRole).toInt());
    editor_.NotifyViews();
}

bool CBannedContentProp::OnApply()
{
    editor_.Save();
    return true;
}

bool CBannedContentProp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        // The cast is valid because only key presses get here. Returning true keeps both deleting
        // keys from the list itself; other keys take the base class's path.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            OnDelete();
            return true;
        }
    }
    return CPropertyPageExt::eventFilter(watched, event);
}
