/*
 * Shows a list of texts in a modal dialog and returns the choice as an index into the caller's
 * list. Each row carries its original index as item data, so sorting the rows does not disturb the
 * result. The selection drives the OK button, and the result is written only on confirmation, so a
 * cancelled dialog still reports -1. The two free functions wrap the dialog and turn its outcome
 * into a flag and an index or text.
 */
#include "controls/StringListDialog.h"

#include "controls/ReportCtrl.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

constexpr int kIndexRole = Qt::UserRole + 1;

} // namespace

CStringListDialog::CStringListDialog(QWidget* parent, std::vector<std::string> texts,
                                     const std::string& caption, bool sort, int selected)
    : QDialog(parent), texts_(std::move(texts)), model_(new QStandardItemModel(this)),
      list_(new CListCtrlEx(this))
{
    setWindowTitle(QString::fromStdString(caption));
    list_->setObjectName("list");
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (size_t i = 0; i < texts_.size(); ++i) {
        auto* item = new QStandardItem(QString::fromStdString(texts_[i]));
        // With sorting, {"b", "a"} shows "a" in row 0, still carrying index 1. Equal texts stay
        // distinguishable for the same reason.
        item->setData(static_cast<int>(i), kIndexRole);
        model_->appendRow(item);
    }
    if (sort)
        model_->sort(0);
    list_->setModel(model_);
    for (int row = 0; row < model_->rowCount(); ++row) {
        // The wanted index is looked up in the item data since its row may have moved; a value
        // such as -1 matches no row and selects nothing.
        if (model_->item(row)->data(kIndexRole).toInt() == selected)
            list_->SelectRow(row);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName("ok");
    ok_->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    connect(ok_, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The selection model belongs to the view's current model, so this connection has to follow
    // setModel.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { OnSelectionChanged(); });
    connect(list_, &QAbstractItemView::doubleClicked, this, [this] {
        // Without one selected row a double click does nothing, the same condition that enables
        // OK.
        if (SingleSelectedIndex() >= 0)
            OnOk();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    // The initial selection was made before the signal was connected, so the OK button's state is
    // set here once by hand.
    OnSelectionChanged();
}

int CStringListDialog::SingleSelectedIndex() const
{
    const std::vector<int> rows = list_->GetSelectedRowIndexes();
    if (rows.size() != 1)
        return -1;
    return model_->item(rows.front())->data(kIndexRole).toInt();
}

void CStringListDialog::OnSelectionChanged()
{
    ok_->setEnabled(SingleSelectedIndex() >= 0);
}

void CStringListDialog::OnOk()
{
    // Stored before accept() ends the modal loop, after which the caller reads it.
    result_ = SingleSelectedIndex();
    accept();
}

bool ShowStringListDialog(QWidget* parent, const std::string& caption,
                          const std::vector<std::string>& texts, bool sort, int selected,
                          int& chosen)
{
    CStringListDialog dialog(parent, texts, caption, sort, selected);
    const bool confirmed = dialog.exec() == QDialog::Accepted && dialog.Result() >= 0;
    chosen = confirmed ? dialog.Result() : -1;
    return confirmed;
}

bool ChooseStringFromList(QWidget* parent, const std::string& caption,
                          const std::vector<std::string>& texts, bool sort, int selected,
                          std::string& chosen)
{
    chosen.clear();
    int index = -1;
    if (!ShowStringListDialog(parent, caption, texts, sort, selected, index))
        return false;
    if (index >= 0 && index < static_cast<int>(texts.size()))
        chosen = texts[static_cast<size_t>(index)];
    return true;
}
