/*
 * Edits one custom field of a list through a small form and writes the result into the object the
 * caller passed in. The constructor fills the widgets from that object, Validate checks the name
 * as it would be stored, and accept copies the widgets back. Nothing is written before accept, so
 * Cancel leaves the field as it was. The object is held by reference and must outlive the dialog.
 */
#include "lists/CCustomFieldDialog.h"

#include "controls/CharacterLimit.h"
#include "controls/DialogHelp.h"
#include "controls/PlainText.h"
#include "engine/ReservedDataFieldNames.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The dialog's template id, which names its help topic.
constexpr int kCustomFieldDialogId = 239;

namespace {

constexpr int kNameId = 1036;

// Compares through QString, whose case folding also covers letters outside ASCII. The strings are
// read as UTF-8.
bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

} // namespace

CCustomFieldDialog::CCustomFieldDialog(std::vector<std::string> names, int index,
                                       DataLayer::CCustomFieldInMem& field, QWidget* parent)
    : CDialogExt(parent), names_(std::move(names)), index_(index), field_(field)
{
    setObjectName("customFieldDialog");
    setWindowTitle("Custom Field");
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(
        "Please enter the name and the value of the custom field.\n\nNote: The name should not "
        "include the '$(' prefix nor the ')' suffix. For instance, enter \"Display-Name\" not "
        "\"$(Display-Name)\".",
        this);
    note->setWordWrap(true);
    layout->addWidget(note);
    name_ = new QLineEdit(this);
    name_->setObjectName("name");
    LimitCharacters(*name_, DataLayer::CCustomField::maxNameLength);
    ShowStoredText(*name_, field_.name);
    SetControlId(kNameId, name_);
    layout->addWidget(name_);
    layout->addWidget(new QLabel("Value", this));
    value_ = new QPlainTextEdit(this);
    value_->setObjectName("value");
    LimitCharacters(*value_, DataLayer::CCustomField::maxValueLength);
    ShowStoredText(*value_, field_.value);
    layout->addWidget(value_, 1);
    html_ = new QCheckBox("Value contains &HTML tags", this);
    html_->setObjectName("html");
    html_->setChecked(field_.html != 0);
    layout->addWidget(html_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("ok");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancel");
    SetOkButton(ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(MakeHelpButton(this, kCustomFieldDialogId));
    layout->addLayout(buttons);
}

std::string CCustomFieldDialog::TrimmedName() const
{
    return QString::fromStdString(EditedText(*name_)).trimmed().toStdString();
}

void CCustomFieldDialog::Validate(int& id, std::string& message)
{
    const std::string name = TrimmedName();
    if (name.empty()) {
        message = "Please enter a name from this custom field.";
    } else {
        // The edited field's own position is skipped, so keeping its name is no conflict: with
        // index 2 of four names, 0, 1 and 3 are compared. An index of -1 equals no position, so a
        // new field is compared with all of them.
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (static_cast<int>(i) != index_ && SameIgnoringCase(names_[i], name))
                message = "There is already a custom field with this name. Please enter a "
                          "different name.";
        }
        // Checked only while no other refusal is set, so the message about a duplicate wins over
        // this one.
        if (message.empty() && IsReservedDataFieldName(name))
            message = "This name is reserved. Please enter a different name.";
    }
    if (!message.empty())
        id = kNameId;
}

void CCustomFieldDialog::accept()
{
    // Stores the same trimmed text that Validate checked; storing the raw text could let a name
    // differ from another only by blanks. The value is stored without trimming.
    field_.name = TrimmedName();
    field_.value = EditedText(*value_);
    field_.html = html_->isChecked() ? 1 : 0;
    CDialogExt::accept();
}
