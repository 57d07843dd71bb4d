/*
 * Moves the message options between a composer and a modal dialog. ReadMessageOptions builds a
 * plain MessageOptions from two headers and the composer's priority, the dialog shows it and
 * GetOptions builds a new one from the widgets, and WriteMessageOptions stores that back. The
 * importance travels as an index from 0 to 2, which is also the radio button id and the position
 * in kPriorities, so these orders must stay in step.
 */
#include "messageeditor/MessageOptionsDialog.h"

#include "controls/DialogHelp.h"
#include "controls/PlainText.h"
#include "deliverydaemon/Composer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

// The dialog's template id, which names its help topic.
constexpr int kMessageOptionsDialogId = 310;

namespace {

constexpr int kPriorities[] = {5, 3, 1}; // by importance index

// Inverse lookup in kPriorities: 5 gives 0, 3 gives 1 and 1 gives 2. A priority outside the table,
// such as 2 or 4, counts as Normal, and a later write then stores 3 for it.
int ImportanceOf(int priority)
{
    for (int index = 0; index < 3; ++index) {
        if (kPriorities[index] == priority)
            return index;
    }
    return 1;
}

} // namespace

MessageOptions ReadMessageOptions(const CMimeMessageComposer& composer)
{
    const CMessage& message = composer.GetMessage();
    MessageOptions options;
    options.returnPath = message.GetHeader(kReturnPathHeader);
    options.importance = ImportanceOf(composer.GetPriority());
    // Only the exact text "YES" sets the flag; a different case or an empty value reads as false.
    options.addTrackingId = message.GetHeader(kAddTrackingIdHeader) == "YES";
    return options;
}

void WriteMessageOptions(CMimeMessageComposer& composer, const MessageOptions& options)
{
    CMessage& message = composer.GetMessage();
    message.SetHeader(kReturnPathHeader, options.returnPath);
    // The clamp keeps the index inside the table: -1, which a button group reports when nothing is
    // checked, becomes 0 and so priority 5.
    composer.SetPriority(kPriorities[std::clamp(options.importance, 0, 2)]);
    message.SetHeader(kAddTrackingIdHeader, options.addTrackingId ? "YES" : "");
}

CMessageAdvancedDialog::CMessageAdvancedDialog(const MessageOptions& options, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("messageOptionsDialog");
    SetDialogHelp(this, kMessageOptionsDialogId);
    setWindowTitle("Message Options");
    returnPath_ = new QLineEdit(this);
    returnPath_->setObjectName("returnPath");
    ShowStoredText(*returnPath_, options.returnPath);
    importance_ = new QButtonGroup(this);
    auto* levels = new QHBoxLayout;
    const char* captions[] = {"&Low", "&Normal", "&High"};
    const char* names[] = {"low", "normal", "high"};
    for (int index = 0; index < 3; ++index) {
        auto* button = new QRadioButton(captions[index], this);
        button->setObjectName(names[index]);
        importance_->addButton(button, index);
        levels->addWidget(button);
    }
    // The index must be 0, 1 or 2, since the group has no button for another id; ImportanceOf
    // returns nothing else.
    importance_->button(options.importance)->setChecked(true);
    addTrackingId_ = new QCheckBox("&Add tracking ID to the subject", this);
    addTrackingId_->setObjectName("addTrackingId");
    addTrackingId_->setChecked(options.addTrackingId);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("buttons");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout(this);
    form->addRow("&Return-Path:", returnPath_);
    form->addRow("Importance:", levels);
    form->addRow(addTrackingId_);
    form->addRow(buttons);
}

MessageOptions CMessageAdvancedDialog::GetOptions() const
{
    // The values are listed in the field order of MessageOptions. Surrounding blanks are dropped,
    // so a return path of spaces alone becomes empty.
    return {QString::fromStdString(EditedText(*returnPath_)).trimmed().toStdString(),
            importance_->checkedId(), addTrackingId_->isChecked()};
}

void EditMessageOptions(CMimeMessageComposer& composer, QWidget* parent)
{
    CMessageAdvancedDialog dialog(ReadMessageOptions(composer), parent);
    if (dialog.exec() == QDialog::Accepted)
        WriteMessageOptions(composer, dialog.GetOptions());
}
