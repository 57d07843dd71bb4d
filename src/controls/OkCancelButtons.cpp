/*
 * Builds one button box for both kinds of dialog and wires Cancel to reject; the two overloads
 * differ in who handles OK.
 */
#include "controls/OkCancelButtons.h"

#include "controls/DialogExt.h"

#include <QPushButton>

namespace {

QDialogButtonBox* NamedOkCancelBox(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

QDialogButtonBox* MakeOkCancelButtons(QDialog* dialog, std::function<void()> onOk)
{
    QDialogButtonBox* buttons = NamedOkCancelBox(dialog);
    // The box closes nothing by itself: onOk has to call accept() to end the dialog. With the
    // dialog as context, the connection ends when the dialog is destroyed.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, std::move(onOk));
    return buttons;
}

QDialogButtonBox* MakeOkCancelButtons(CDialogExt* dialog)
{
    QDialogButtonBox* buttons = NamedOkCancelBox(dialog);
    // The dialog's own OK handling validates first; the box's accepted signal stays unused.
    dialog->SetOkButton(buttons->button(QDialogButtonBox::Ok));
    return buttons;
}
