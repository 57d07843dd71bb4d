/*
 * Edits one address in a single-field form. The constructor keeps the initial text in address_ and
 * shows it in the edit; only the OK handler copies the edit back, so Address() still gives the
 * initial text after Cancel.
 */
#include "gui/options/TextFieldDialogs.h"
#include "controls/DialogHelp.h"
#include "controls/OkCancelButtons.h"
#include "controls/PlainText.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

// The dialog's template id, which names its help topic.
constexpr int kEmailAddressDialogId = 391;

namespace {

QLineEdit* NamedEdit(QWidget* parent, const char* name, const std::string& text)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    ShowStoredText(*edit, text);
    return edit;
}

// OK and Cancel under the form; OK runs `onOk` before accepting.
template <typename OnOk>
void AddButtons(QDialog* dialog, QFormLayout* form, OnOk onOk)
{
    // The handler holds its own copy of onOk, because it runs long after AddButtons has returned.
    // Calling it before accept means the result is in place when the dialog ends.
    form->addRow(MakeOkCancelButtons(dialog, [dialog, onOk] {
        onOk();
        dialog->accept();
    }));
}

} // namespace

CEmailAddressDialog::CEmailAddressDialog(const std::string& address, QWidget* parent)
    : QDialog(parent), address_(address), edit_(NamedEdit(this, "address", address))
{
    SetDialogHelp(this, kEmailAddressDialogId);
    setWindowTitle("Email Address");
    auto* form = new QFormLayout(this);
    form->addRow("Email &address:", edit_);
    AddButtons(this, form, [this] { address_ = EditedText(*edit_); });
}
