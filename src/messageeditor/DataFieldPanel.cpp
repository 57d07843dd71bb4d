/*
 * Shows the data fields as a tree and hands the catalogue index of a clicked field to a callback.
 * Fill stores the index in each field's item under a private role, and the click handler reads it
 * back from there. Group headings and the hint carry no such value, so a click on them does
 * nothing. ClickField looks for the same value and emits the tree's own click signal, so it ends
 * in the same handler.
 */
#include "messageeditor/DataFieldPanel.h"

#include "engine/DataFieldsEnumerator.h"

namespace {

constexpr int kFieldRole = Qt::UserRole + 1;

QTreeWidgetItem* FindGroup(QTreeWidget& tree, const QString& caption)
{
    // Item 0 is the "Insert field" group, so a category of that name still gets a group of its
    // own.
    for (int index = 1; index < tree.topLevelItemCount(); ++index) {
        if (tree.topLevelItem(index)->text(0) == caption)
            return tree.topLevelItem(index);
    }
    return nullptr;
}

} // namespace

CDataFieldPanel::CDataFieldPanel(QWidget* parent, std::function<void(std::size_t)> onField)
    : QTreeWidget(parent), onField_(std::move(onField))
{
    setObjectName("dataFieldPanel");
    setHeaderHidden(true);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const QVariant field = item->data(0, kFieldRole);
        if (field.isValid())
            onField_(field.toULongLong());
    });
}

void CDataFieldPanel::Fill(const CDataFieldsEnumerator& fields)
{
    clear();
    auto* insert = new QTreeWidgetItem(this, {"Insert field"});
    new QTreeWidgetItem(insert, {"Click a field to insert it into the message."});
    for (std::size_t index = 0; index < fields.GetCount(); ++index) {
        const QString category = QString::fromStdString(fields.GetCategoryName(index));
        QTreeWidgetItem* group = FindGroup(*this, category);
        if (!group)
            group = new QTreeWidgetItem(this, {category});
        auto* item = new QTreeWidgetItem(group, {QString::fromStdString(fields.GetName(index))});
        item->setToolTip(0, QString::fromStdString(fields.GetDescription(index)));
        item->setData(0, kFieldRole, QVariant::fromValue<qulonglong>(index));
    }
    expandAll();
}

void CDataFieldPanel::ClickField(std::size_t index)
{
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        const QVariant field = (*it)->data(0, kFieldRole);
        if (field.isValid() && field.toULongLong() == index) {
            Q_EMIT itemClicked(*it, 0);
            return;
        }
    }
}
