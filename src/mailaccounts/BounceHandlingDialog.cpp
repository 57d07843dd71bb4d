/*
 * Shows three bits of the incoming editor's bounce mask as check boxes and writes them back on OK.
 * The constructor builds the boxes before it attaches itself and reloads, because the editor fills
 * them through SetSettings. Clicking a box changes no setting yet; OnOk reads all three together
 * and then closes the dialog.
 */
#include "mailaccounts/BounceHandlingDialog.h"

#include "controls/DialogHelp.h"
#include "controls/OkCancelButtons.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

// The dialog's template id, which names its help topic.
constexpr int kBounceHandlingDialogId = 322;

CBounceHandlingDialog::CBounceHandlingDialog(ListIncomingMailSettingsEditor& editor, QWidget* parent)
    : QDialog(parent), editor_(editor),
      undeliverable_(new QCheckBox("&Cannot deliver to the email address (recommended)", this)),
      blocked_(new QCheckBox("The sender was &blocked", this)),
      temporary_(new QCheckBox("A &temporary condition causes delivery to fail (not recommended)", this))
{
    SetDialogHelp(this, kBounceHandlingDialogId);
    setObjectName("bounceHandlingDialog");
    setWindowTitle("Bounce Handling");
    undeliverable_->setObjectName("undeliverable");
    blocked_->setObjectName("blocked");
    temporary_->setObjectName("temporary");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Remove a subscriber from the mailing list if:", this));
    for (QCheckBox* box : {undeliverable_, blocked_, temporary_})
        layout->addWidget(box);
    layout->addWidget(MakeOkCancelButtons(this, [this] { OnOk(); }));
    editor_.AttachView(*this);
    editor_.Reload();
}

CBounceHandlingDialog::~CBounceHandlingDialog()
{
    // The editor is held by reference and goes on after this dialog, so it must not keep a view
    // that is gone.
    editor_.DetachView(*this);
}

void CBounceHandlingDialog::SetSettings(const std::vector<std::string>&, const std::string&, bool,
                                        int& bounceClasses, bool, bool, bool, std::string&)
{
    using Editor = ListIncomingMailSettingsEditor;
    undeliverable_->setChecked(bounceClasses & Editor::kUndeliverable);
    blocked_->setChecked(bounceClasses & Editor::kBlocked);
    temporary_->setChecked(bounceClasses & Editor::kTemporary);
}

void CBounceHandlingDialog::OnOk()
{
    using Editor = ListIncomingMailSettingsEditor;
    editor_.SetModified();
    int& classes = editor_.bounceClasses;
    // The reference reaches the editor's own field, and each pass sets or clears one bit, so bits
    // without a box survive. If kBlocked was set and the user ticks the first box and clears the
    // second, kUndeliverable replaces it.
    for (auto [box, bit] : {std::pair{temporary_, Editor::kTemporary},
                            std::pair{undeliverable_, Editor::kUndeliverable},
                            std::pair{blocked_, Editor::kBlocked}})
        classes = box->isChecked() ? (classes | bit) : (classes & ~bit);
    accept();
}
