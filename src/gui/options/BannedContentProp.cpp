/*
 * Shows the banned texts as a list and passes the user's additions and deletions to editor_. The
 * page is registered as a view of that editor, so after a change it calls NotifyViews and gets the
 * whole list back through ShowItems. List rows are thus never edited directly. Store saves what
 * the editor holds.
 */
#include "gui/options/BannedContentProp.h"

#include "controls/Separator.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

// Any phrase may be banned; empty lines are no entries.
class AnyBannedText : public IListEntryDialogs::Verifier {
public:
    bool Verify(const std::string&, std::string&) override { return true; }
};

} // namespace

CBannedContentProp::CBannedContentProp(BannedContentStore& store,
                                       std::shared_ptr<IListEntryDialogs> entryDialogs,
                                       QWidget* parent)
    : CPropertyPageExt("Banned &Content", parent), entryDialogs_(std::move(entryDialogs)),
      editor_(store)
{
    setObjectName("bannedPage");
    editor_.AddView(this);
}

CBannedContentProp::~CBannedContentProp()
{
    // Pairs with AddView in the constructor, while editor_ is still alive.
    editor_.RemoveView(this);
}

void CBannedContentProp::BuildPage()
{
    list_ = new QListWidget(this);
    list_->setObjectName("bannedList");
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* add = new QPushButton("A&dd...", this);
    add->setObjectName("add");
    delete_ = new QPushButton("Dele&te", this);
    delete_->setObjectName("delete");
    delete_->setEnabled(false);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new CStaticSeparator("Banned content for incoming mail", this), 0, 0, 1, 2);
    layout->addWidget(list_, 1, 0, 3, 1);
    layout->addWidget(add, 1, 1);
    layout->addWidget(delete_, 2, 1);
    layout->addWidget(new QLabel("Click \"Add\" to create a new entry, or \"Delete\" to remove "
                                 "an existing one.",
                                 this),
                      4, 0, 1, 2);
    // The click handler uses entryDialogs_ without a check, so the button must stay disabled when
    // there is none.
    add->setEnabled(entryDialogs_ != nullptr);
    connect(add, &QPushButton::clicked, this, [this] {
        AnyBannedText verifier;
        std::vector<std::string> entries;
        if (entryDialogs_->RunListEntryDialog(kBannedContentEntryDialogId, this,
                                              kLineEntrySeparators, verifier, entries))
            AddTexts(entries);
    });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    // The list has the focus when its keys are pressed, so the page has to catch them there.
    list_->installEventFilter(this);
    // Fills the new list; until now ShowItems had nothing to fill.
    editor_.NotifyViews();
}

bool CBannedContentProp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            DeleteSelected();
            // The key counts as handled even when nothing was selected.
            return true;
        }
    }
    return CPropertyPageExt::eventFilter(watched, event);
}

void CBannedContentProp::ShowItems(const std::map<int, std::string>& items)
{
    // The page is a view from construction on, but the widgets exist only after BuildPage.
    if (!list_)
        return;
    // Painted once, after the whole list is rebuilt.
    list_->setUpdatesEnabled(false);
    list_->clear();
    for (const auto& [key, text] : items) {
        auto* item = new QListWidgetItem(QString::fromStdString(text), list_);
        // The editor's key goes with the row, since the two can differ: with keys 2 and 7,
        // deleting the second row must pass 7, not 1.
        item->setData(Qt::UserRole, key);
    }
    list_->setUpdatesEnabled(true);
    delete_->setEnabled(list_->count() > 0);
}

void CBannedContentProp::AddTexts(const std::vector<std::string>& texts)
{
    for (const std::string& text : texts)
        editor_.Add(text);
    // One notification after the loop rebuilds the list once instead of once per text.
    editor_.NotifyViews();
}

void CBannedContentProp::DeleteSelected()
{
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty())
        return;
    for (QListWidgetItem* item : selected)
        editor_.Delete(item->data(Qt::UserRole).toInt());
    // This has to follow the loop, because ShowItems clears the list and destroys the items that
    // `selected` points to.
    editor_.NotifyViews();
}

void CBannedContentProp::Store()
{
    editor_.Save();
}
