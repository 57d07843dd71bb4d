/*
 * Lists the parse fields of a rule by target name and lets the user add, edit and delete them. Row
 * numbers double as indexes into the rule's parse fields, so each change has to keep list and
 * fields in the same order. Add and Edit work on a copy, which goes into the rule only after the
 * field dialog was accepted. EditFormParsing is the way in and decides whether subscriber fields
 * are managed.
 */
#include "lists/CParsingProperties.h"

#include "applydaemon/ParseFieldRule.h"
#include "controls/DialogHelp.h"
#include "controls/ListKeys.h"
#include "lists/CParseFieldPropertiesDialog.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/StringTable.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

// The dialog's template id, which names its help topic.
constexpr int kParsingRulesDialogId = 301;

CParsingProperties::CParsingProperties(std::int64_t incomingAccountId, DataLayer::CRuleInMem& rule,
                                       MemberCustomFieldsManagementEditor* fieldManager,
                                       QWidget* parent)
    : CDialogExt(parent), rule_(rule)
{
    setObjectName("parsingDialog");
    SetDialogHelp(this, kParsingRulesDialogId);
    setWindowTitle("Form/Parsing");
    // Add and Edit share this call. It returns true only on OK, and ownIndex tells the field
    // dialog which of the names belongs to the field being edited.
    editRule_ = [this, incomingAccountId, fieldManager](
                    ParseFieldRule& field, std::vector<std::string> names, int ownIndex) {
        CParseFieldPropertiesDialog dialog(incomingAccountId, field, std::move(names), ownIndex,
                                           fieldManager, this);
        return dialog.exec() == QDialog::Accepted;
    };
    list_ = new QTreeWidget(this);
    list_->setObjectName("parseFields");
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SetControlId(1044, list_);
    auto* add = new QPushButton("A&dd\u2026", this);
    add->setObjectName("add");
    delete_ = new QPushButton("Dele&te", this);
    delete_->setObjectName("delete");
    edit_ = new QPushButton("&Edit\u2026", this);
    edit_->setObjectName("edit");
    connect(add, &QPushButton::clicked, this, [this] { Add(); });
    connect(delete_, &QPushButton::clicked, this, [this] { Delete(); });
    connect(edit_, &QPushButton::clicked, this, [this] { Edit(); });
    // A double click reaches Edit whatever the state of the Edit button, so Edit checks the
    // selection itself.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { Edit(); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { ReadControls(); });
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("ok");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancel");
    SetOkButton(ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {add, delete_, edit_}) {
        // Keeps these three from becoming the default button when they have the focus.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    FillRows();
    // An empty list has no row 0 to focus.
    if (list_->topLevelItemCount() > 0)
        FocusRow(0);
    QGuiApplication::restoreOverrideCursor();
    // An empty list causes no selection change, so the buttons are set once by hand; Edit and
    // Delete then start disabled.
    ReadControls();
}

// Keeps one name per field, in order and with duplicates, because the field dialog compares
// positions with ownIndex.
std::vector<std::string> CParsingProperties::TargetNames() const
{
    std::vector<std::string> names;
    for (const ParseFieldRule& field : rule_.GetParseFields())
        names.push_back(field.targetField);
    return names;
}

// Row i shows parse field i.
void CParsingProperties::FillRows()
{
    list_->clear();
    for (const ParseFieldRule& field : rule_.GetParseFields())
        list_->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(field.targetField)}));
}

// The row must exist. Making it current also selects it, which enables the buttons through the
// selection signal.
void CParsingProperties::FocusRow(int row)
{
    list_->setCurrentItem(list_->topLevelItem(row));
    list_->setFocus();
}

void CParsingProperties::ReadControls()
{
    const auto selected = list_->selectedItems().size();
    edit_->setEnabled(selected == 1);
    delete_->setEnabled(selected >= 1);
}

void CParsingProperties::Add()
{
    ParseFieldRule field = MakeDefaultParseFieldRule();
    // No entry is the new field's own yet, hence -1: its target is compared with those of all the
    // others.
    if (!editRule_(field, TargetNames(), -1))
        return;
    rule_.GetParseFields().push_back(field);
    FillRows();
    FocusRow(list_->topLevelItemCount() - 1);
}

void CParsingProperties::Edit()
{
    const auto selected = list_->selectedItems();
    if (selected.size() != 1)
        return;
    const int row = list_->indexOfTopLevelItem(selected.front());
    // Edits a copy, so a cancelled dialog leaves the field alone. Only the row's text is changed
    // afterwards, which keeps the selection.
    ParseFieldRule copy = rule_.GetParseFields()[std::size_t(row)];
    if (!editRule_(copy, TargetNames(), row))
        return;
    rule_.GetParseFields()[std::size_t(row)] = copy;
    selected.front()->setText(0, QString::fromStdString(copy.targetField));
}

void CParsingProperties::Delete()
{
    // Row numbers are collected up front, since FillRows deletes the items.
    std::vector<int> rows;
    for (QTreeWidgetItem* item : list_->selectedItems())
        rows.push_back(list_->indexOfTopLevelItem(item));
    if (rows.empty())
        return;
    if (ShowMessageFromResource(this, StringId::DeleteSelection,
                                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDNO)
        return;
    // Erases from the highest row down, so the rows still to go keep their numbers. With rows 1
    // and 3, erasing 1 first would move the old row 3 to 2.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    auto& fields = rule_.GetParseFields();
    for (const int row : rows)
        fields.erase(fields.begin() + row);
    FillRows();
    const int count = list_->topLevelItemCount();
    if (count == 0)
        return;
    // The row that followed the last one deleted, else the one before the first deleted.
    const int following = rows.front() - int(rows.size()) + 1;
    // Deleting rows 1 and 3 of five gives 3 - 2 + 1 = 2, where the old row 4 now stands. Deleting
    // 3 and 4 gives 3, which is past the three rows left, so row 2 is taken. Deleting 0 and 2 of
    // three would give -1, hence the lower limit of 0.
    FocusRow(following < count ? following : std::max(rows.back() - 1, 0));
}

bool EditFormParsing(const DataLayer::CMailingList& list, DataLayer::CRuleInMem& rule,
                     QWidget* page)
{
    // Declared before the dialog so that it outlives it; the dialog gets a bare pointer. For a
    // list of another kind it stays null, and any target name is accepted.
    std::unique_ptr<MemberCustomFieldsManagementEditor> fieldManager;
    if (list.GetIntField(DataLayer::ListColumn::kind) == DataLayer::kindMailingList)
        fieldManager = std::make_unique<MemberCustomFieldsManagementEditor>(list.GetMembers());
    CParsingProperties dialog(list.GetIncomingAccountId(), rule, fieldManager.get(), page);
    return dialog.exec() == QDialog::Accepted;
}
