/*
 * Edits three strings of the caller through references, which must stay valid as long as the
 * dialog lives. Each edit is filled by ShowStoredText, which also remembers the stored text, so
 * EditedText can return an untouched name byte for byte. OnOk copies the results back; Cancel only
 * rejects, leaving the strings as they were.
 */
#include "controls/NameDetailsDialog.h"

#include "controls/DialogHelp.h"
#include "controls/OkCancelButtons.h"
#include "controls/PlainText.h"

#include <QFormLayout>
#include <QLineEdit>

// The dialog's template id, which names its help topic.
constexpr int kNameDetailsDialogId = 172;

namespace {

QLineEdit* NameDetailsEdit(QWidget* parent, const char* name, const std::string& text)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    ShowStoredText(*edit, text);
    return edit;
}

} // namespace

CNameDetailsDialog::CNameDetailsDialog(std::string& first, std::string& middle, std::string& last,
                                       QWidget* parent)
    : QDialog(parent), first_(first), middle_(middle), last_(last),
      firstEdit_(NameDetailsEdit(this, "first", first)),
      middleEdit_(NameDetailsEdit(this, "middle", middle)),
      lastEdit_(NameDetailsEdit(this, "last", last))
{
    setObjectName("nameDetailsDialog");
    SetDialogHelp(this, kNameDetailsDialogId);
    setWindowTitle("Name Details");
    auto* form = new QFormLayout(this);
    form->addRow("&First:", firstEdit_);
    form->addRow("&Middle:", middleEdit_);
    form->addRow("&Last:", lastEdit_);
    form->addRow(MakeOkCancelButtons(this, [this] { OnOk(); }));
}

void CNameDetailsDialog::OnOk()
{
    // The strings are written before accept(), so they are complete when the caller learns of the
    // result.
    first_ = EditedText(*firstEdit_);
    middle_ = EditedText(*middleEdit_);
    last_ = EditedText(*lastEdit_);
    accept();
}
