/*
 * Builds the dialog around a string list model and keeps its buttons in step with the entry box
 * and the selection. Both kinds of change lead to UpdateButtons, which enables the buttons and
 * moves the default between Add and OK. Adding and deleting touch only the model, so the caller
 * gets nothing until Validate has passed the rows and calls the derived class's HandBack.
 */
#include "controls/ListEditDialog.h"

#include "controls/CharacterLimit.h"
#include "controls/DialogHelp.h"
#include "controls/PlainText.h"
#include "controls/ReportCtrl.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/ZqkException.h"
#include "utility/text/TextChecks.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>

#include <algorithm>

CListEditDialog::CListEditDialog(QWidget* parent, const std::vector<std::string>& rows,
                                 int entryLimit, const QString& prompt)
    : CDialogExt(parent), entry_(new QLineEdit(this)), list_(new CListCtrlEx(this)),
      model_(new QStringListModel(this)), regex_(new QCheckBox("&Use regular expressions", this)),
      add_(new QPushButton("A&dd", this)), delete_(new QPushButton("Dele&te", this)),
      ok_(new QPushButton("OK", this)), options_(new QVBoxLayout), buttons_(new QHBoxLayout)
{
    QStringList texts;
    for (const std::string& row : rows)
        texts << QString::fromStdString(row);
    model_->setStringList(texts);
    // setModel gives the view a new selection model, so the connection to selectionModel() below
    // has to be made after this line.
    list_->setModel(model_);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->installEventFilter(this);
    LimitCharacters(*entry_, entryLimit);
    ShowStoredText(*entry_, {});

    entry_->setObjectName("entry");
    list_->setObjectName("list");
    regex_->setObjectName("regex");
    add_->setObjectName("add");
    delete_->setObjectName("delete");
    ok_->setObjectName("ok");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancel");
    SetControlId(kListId, list_);
    SetControlId(kRegexId, regex_);
    SetControlId(kAddId, add_);
    SetControlId(kDeleteId, delete_);
    SetOkButton(ok_);
    SetControlId(kConfirmId, ok_);

    auto* prompted = new QLabel(prompt, this);
    prompted->setBuddy(entry_);
    auto* entryRow = new QHBoxLayout;
    entryRow->addWidget(entry_);
    entryRow->addWidget(add_);
    buttons_->addWidget(delete_);
    buttons_->addStretch();
    buttons_->addWidget(ok_);
    buttons_->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(prompted);
    layout->addLayout(entryRow);
    options_->addWidget(regex_);
    // Put in place now, so controls a derived class adds to this layout later still appear above
    // the buttons.
    layout->addLayout(options_);
    layout->addLayout(buttons_);

    connect(entry_, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateButtons(); });
    // A focused auto-default button takes Enter for itself. With that off for these three, Enter
    // goes to the default that UpdateButtons chose.
    add_->setAutoDefault(false);
    delete_->setAutoDefault(false);
    cancel->setAutoDefault(false);
    UpdateButtons();
    if (model_->rowCount() > 0) {
        // NoUpdate moves the current row without selecting it, so the keyboard has a starting
        // point but no row is marked for deletion.
        list_->selectionModel()->setCurrentIndex(model_->index(0), QItemSelectionModel::NoUpdate);
        list_->setFocus();
    }
}

QString CListEditDialog::Entry() const
{
    return QString::fromStdString(EditedText(*entry_));
}

QStringList CListEditDialog::Rows() const
{
    return model_->stringList();
}

void CListEditDialog::ShowRegexBox(bool shown)
{
    regex_->setVisible(shown);
}

void CListEditDialog::AddHelpButton(int dialogId)
{
    buttons_->addWidget(MakeHelpButton(this, dialogId));
}

void CListEditDialog::UpdateButtons()
{
    // Text of spaces alone counts as empty: Add stays disabled and Enter confirms.
    const bool typed = !entry_->text().trimmed().isEmpty();
    add_->setEnabled(typed);
    add_->setDefault(typed);
    ok_->setDefault(!typed);
    delete_->setEnabled(!list_->GetSelectedRowIndexes().empty());
}

void CListEditDialog::OnAdd()
{
    const int row = model_->rowCount();
    model_->insertRows(row, 1);
    // The text must be read before the box is cleared below. That clearing fires textChanged, and
    // UpdateButtons then disables Add and makes OK the default again. Duplicates are not looked
    // for here.
    model_->setData(model_->index(row), EntryToAdd());
    list_->selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::NoUpdate);
    entry_->clear();
    entry_->setFocus();
}

void CListEditDialog::OnDelete()
{
    std::vector<int> rows = list_->GetSelectedRowIndexes();
    // The Delete key gets here through eventFilter even while the button is disabled, so the
    // selection may be empty.
    if (rows.empty())
        return;
    // A single row goes without a question; for several, "No" is the preselected answer.
    if (rows.size() > 1 &&
        ShowMessage(this, "Delete the selection?", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
            IDYES)
        return;
    // Worked out before the removal, while the indexes and the row count still describe the same
    // list.
    const int next = RowAfterDeletion(rows, model_->rowCount());
    // Highest row first, because each removal shifts the rows below it up. Deleting 1 and 3 from
    // A, B, C, D takes D, then B; in the other order D would have moved to 2 and row 3 would no
    // longer exist.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows)
        model_->removeRows(row, 1);
    FocusRow(next);
}

void CListEditDialog::FocusRow(int row)
{
    // A row outside the list, as when the last one was deleted, leaves the current index alone;
    // the list still gets the focus.
    if (row >= 0 && row < model_->rowCount())
        list_->selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::NoUpdate);
    list_->setFocus();
    UpdateButtons();
}

void CListEditDialog::Validate(int& id, std::string& message)
{
    if (regex_->isChecked()) {
        for (const QString& row : Rows()) {
            try {
                ValidateRegularExpression(row.toStdString());
            } catch (const CZqkException& error) {
                // The first row that fails ends the check with the list as the control at fault,
                // and HandBack is not reached.
                id = kListId;
                message = error.GetMessage();
                return;
            }
        }
    }
    HandBack();
}

bool CListEditDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The dialog filters the whole application's events from its base's construction on, before
    // list_ is set: the event's type is asked first, and no key reaches it while it is built.
    if (event->type() == QEvent::KeyPress && watched == list_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            OnDelete();
            // Ends the delivery, so the list does not act on the key as well.
            return true;
        }
    }
    return CDialogExt::eventFilter(watched, event);
}
