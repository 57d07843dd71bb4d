/*
 * Asks for a search text and keeps a history of earlier ones in the settings. The constructor
 * fills the combo box from the stored history, and OnFind takes over the input, stores the updated
 * history and closes the dialog. The two getters read members that OnFind sets, so their results
 * mean something only after the dialog was accepted.
 */
#include "lists/CFindMemberDialog.h"

#include "controls/DialogHelp.h"
#include "controls/PlainText.h"
#include "controls/Separator.h"
#include "lists/FindQueryHistory.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// The dialog's template id, which names its help topic.
constexpr int kFindMemberDialogId = 171;

CFindMemberDialog::CFindMemberDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("findMemberDialog");
    setWindowTitle("Find Subscriber");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    queryBox_ = new QComboBox(this);
    queryBox_->setObjectName("query");
    queryBox_->setEditable(true);
    // Keeps the combo box from adding typed text on Enter by itself; OnFind alone decides how the
    // history changes.
    queryBox_->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& entry :
         ParseQueryHistory(GetSettingString(Settings::FindMember::LastQueries)))
        queryBox_->addItem(QString::fromStdString(entry));
    // Filling an empty combo box makes its first item current and shows that item's text, so the
    // edit field has to be set after the loop, not before it.
    ShowStoredText(*queryBox_->lineEdit(), {});
    form->addRow("Find &what:", queryBox_);
    layout->addLayout(form);
    onlyEmailsBox_ = new QCheckBox("Search only in email addresses (faster)", this);
    onlyEmailsBox_->setObjectName("onlyEmails");
    onlyEmailsBox_->setChecked(GetSettingInt(Settings::FindMember::OnlyEmails) != 0);
    layout->addWidget(onlyEmailsBox_);
    layout->addWidget(new CSeparator(this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* find = new QPushButton("Find", this);
    find->setObjectName("ok");
    find->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancel");
    connect(find, &QPushButton::clicked, this, [this] { OnFind(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(find);
    buttons->addWidget(cancel);
    buttons->addWidget(MakeHelpButton(this, kFindMemberDialogId));
    layout->addLayout(buttons);
}

void CFindMemberDialog::OnFind()
{
    onlyEmails_ = onlyEmailsBox_->isChecked();
    query_ = EditedText(*queryBox_->lineEdit());
    std::vector<std::string> history;
    // The box still holds the stored entries in their order, so the old history is rebuilt from it
    // and the new query is merged in by AddToQueryHistory.
    for (int i = 0; i < queryBox_->count(); ++i)
        history.push_back(queryBox_->itemText(i).toStdString());
    SetSettingString(FormatQueryHistory(AddToQueryHistory(history, query_)),
                     Settings::FindMember::LastQueries);
    SetSettingInt(onlyEmails_ ? 1 : 0, Settings::FindMember::OnlyEmails);
    accept();
}
