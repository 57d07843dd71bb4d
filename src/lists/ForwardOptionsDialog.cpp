/*
 * Loads a rule's forwarding options into check boxes and text boxes and writes them back on OK.
 * Each override pairs a check box with a text box, which UpdateEdits enables only while the box is
 * ticked. Validate trims the address texts, refuses an empty From or To that is switched on, and
 * otherwise calls Write, which copies the controls into rule_. Header and footer are edited in a
 * dialog of their own through EditMessagePart, which puts an accepted part into rule_ straight
 * away.
 */
#include "lists/ForwardOptionsDialog.h"

#include "controls/AddressEdit.h"
#include "controls/CharacterLimit.h"
#include "controls/DialogHelp.h"
#include "controls/PlainText.h"
#include "controls/Separator.h"
#include "datalayer/CRuleInMem.h"
#include "lists/MessagePartDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CForwardOptionsDialog::CForwardOptionsDialog(CRuleInMem& rule, QWidget* parent)
    : CDialogExt(parent), rule_(rule)
{
    setWindowTitle("Forwarded Message Customization");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new CStaticSeparator("Header customization", this));
    namespace column = DataLayer::RuleColumn;
    // The limit of each text box comes from the size of the rule column that stores it. From and
    // To have named ids because Validate reports errors on them.
    from_ = AddOverride("Override the &From line:", "from", kFromOverrideId, new CAddressEdit,
                        column::FromOverrideText.size);
    replyTo_ = AddOverride("Override the &Reply-To line:", "replyTo", 1010, new CAddressEdit,
                           column::ReplyToOverrideText.size);
    to_ = AddOverride("Override the &To line:", "to", kToOverrideId, new CAddressEdit,
                      column::ToOverrideText.size);
    subject_ = AddOverride("Override the &Subject:", "subject", 1026, new QLineEdit,
                           column::SubjectOverrideText.size);
    returnPath_ = AddOverride("Override Return-Path:", "returnPath", 1027, new QLineEdit,
                              column::ReturnPathText.size);
    auto* overrides = new QGridLayout;
    int row = 0;
    for (const Override& o : {from_, replyTo_, to_, subject_, returnPath_}) {
        overrides->addWidget(o.box, row, 0);
        // The row moves on only with this second call, so a box and its text share one row.
        overrides->addWidget(o.text, row++, 1);
    }
    layout->addLayout(overrides);
    layout->addWidget(new CStaticSeparator("Message customization", this));
    sign_ = AddCheck("S&ign the message", "sign");
    plainText_ = AddCheck("&Convert the message to plain text", "plainText");
    strip_ = AddCheck("Strip &binary attachments from the message", "strip");
    wireless_ = AddCheck("Tri&m the message to make it wireless-device compatible", "wireless");
    // The two labels differ in their access keys, A and D. Each box is followed by its link and
    // "to the message", so the line reads as a sentence.
    addHeader_ = AddCheck("&Add", "addHeader");
    addFooter_ = AddCheck("A&dd", "addFooter");
    for (QCheckBox* box : {sign_, plainText_, strip_, wireless_})
        layout->addWidget(box);
    for (bool header : {true, false}) {
        auto* line = new QHBoxLayout;
        auto* link = new QLabel(header ? "<a href=\"#\">header</a>" : "<a href=\"#\">footer</a>",
                                this);
        link->setObjectName(header ? "headerLink" : "footerLink");
        // `header` is captured by value, because the loop variable is gone by the time the link is
        // clicked. The "#" target only serves to make the label emit linkActivated.
        connect(link, &QLabel::linkActivated, this, [this, header] { EditMessagePart(header); });
        line->addWidget(header ? addHeader_ : addFooter_);
        line->addWidget(link);
        line->addWidget(new QLabel("to the message", this));
        line->addStretch();
        layout->addLayout(line);
    }
    layout->addWidget(new CSeparator(this));
    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    ok->setObjectName("ok");
    cancel->setObjectName("cancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    SetOkButton(ok);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(MakeHelpButton(this, kForwardOptionsDialogId));
    layout->addLayout(buttons);

    // Loading starts only after all five overrides exist: ticking a box emits toggled, and
    // UpdateEdits then goes through all of them.
    from_.box->setChecked(rule_.GetOverrideFrom());
    ShowStoredText(*from_.text, rule_.GetFromOverrideText());
    replyTo_.box->setChecked(rule_.GetOverrideReplyTo());
    ShowStoredText(*replyTo_.text, rule_.GetReplyToOverrideText());
    to_.box->setChecked(rule_.GetOverrideTo());
    ShowStoredText(*to_.text, rule_.GetToOverrideText());
    subject_.box->setChecked(rule_.GetOverrideSubject());
    ShowStoredText(*subject_.text, rule_.GetSubjectOverrideText());
    returnPath_.box->setChecked(rule_.GetOverrideReturnPath());
    ShowStoredText(*returnPath_.text, rule_.GetReturnPathText());
    sign_->setChecked(rule_.GetSignMessage());
    plainText_->setChecked(rule_.GetConvertToPlainText());
    strip_->setChecked(rule_.GetStripAttachments());
    wireless_->setChecked(rule_.GetMakeWirelessCompatible());
    addHeader_->setChecked(rule_.GetAddHeader());
    addFooter_->setChecked(rule_.GetAddFooter());
    // The signals alone are not enough: setChecked(false) on a box that is already clear emits no
    // toggled, so with no override ticked the text boxes would stay enabled.
    UpdateEdits();
}

// Builds the two controls of one override and leaves placing them to the caller. `text` arrives
// without a parent; setParent makes the dialog its owner.
CForwardOptionsDialog::Override
CForwardOptionsDialog::AddOverride(const char* label, const char* name, int textId, QLineEdit* text,
                                   int limit)
{
    text->setParent(this);
    LimitCharacters(*text, limit);
    // Subject and Return-Path pass a plain QLineEdit, for which the cast gives null and Init is
    // skipped.
    if (auto* address = dynamic_cast<CAddressEdit*>(text))
        address->Init();
    Override o{new QCheckBox(label, this), text};
    o.box->setObjectName(QString(name) + "Override");
    o.text->setObjectName(name);
    SetControlId(textId, o.text);
    connect(o.box, &QCheckBox::toggled, this, [this] { UpdateEdits(); });
    return o;
}

QCheckBox* CForwardOptionsDialog::AddCheck(const char* label, const char* name)
{
    auto* box = new QCheckBox(label, this);
    box->setObjectName(name);
    return box;
}

void CForwardOptionsDialog::UpdateEdits()
{
    // This blocks only the typing: the text of an unticked override stays in its box, and Write
    // still stores it.
    for (const Override& o : {from_, replyTo_, to_, subject_, returnPath_})
        o.text->setEnabled(o.box->isChecked());
}

// Edits a copy of the header or footer, so cancelling the part's dialog leaves rule_ as it was. An
// accepted part also ticks its "Add" box, so that it gets used; the tick itself reaches the rule
// only through Write.
void CForwardOptionsDialog::EditMessagePart(bool header)
{
    CMessageInMem copy = header ? rule_.GetHeaderMessage() : rule_.GetFooterMessage();
    CMessagePartDialog dialog(header ? MessagePart::Header : MessagePart::Footer, copy, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    (header ? rule_.GetHeaderMessage() : rule_.GetFooterMessage()) = copy;
    (header ? addHeader_ : addFooter_)->setChecked(true);
}

void CForwardOptionsDialog::Validate(int& id, std::string& message)
{
    // Trimmed before the checks, so an address of spaces alone counts as empty. Reply-To is
    // trimmed too, but may stay empty while ticked.
    for (const Override& o : {from_, replyTo_, to_})
        o.text->setText(o.text->text().trimmed());
    if (from_.box->isChecked() && from_.text->text().isEmpty()) {
        id = kFromOverrideId;
        message = "The From field cannot be empty. Please enter an email address.";
    } else if (to_.box->isChecked() && to_.text->text().isEmpty()) {
        id = kToOverrideId;
        message = "The To field cannot be empty. Please enter an email address.";
    } else {
        // Runs only when both checks pass, so a refused OK stores none of the controls.
        Write();
    }
}

// The static_cast holds because the constructor creates exactly these three as CAddressEdit;
// Subject and Return-Path are plain line edits and must not join that loop. Unticked addresses are
// not remembered.
void CForwardOptionsDialog::Write()
{
    // The forwarded messages are sent with these addresses.
    for (const Override& o : {from_, replyTo_, to_})
        if (o.box->isChecked())
            static_cast<const CAddressEdit*>(o.text)->Remember();
    // Flag and text are stored separately: unticking From clears the flag but keeps the typed
    // address in the rule.
    rule_.SetOverrideFrom(from_.box->isChecked());
    rule_.SetFromOverrideText(EditedText(*from_.text));
    rule_.SetOverrideReplyTo(replyTo_.box->isChecked());
    rule_.SetReplyToOverrideText(EditedText(*replyTo_.text));
    rule_.SetOverrideTo(to_.box->isChecked());
    rule_.SetToOverrideText(EditedText(*to_.text));
    rule_.SetOverrideSubject(subject_.box->isChecked());
    rule_.SetSubjectOverrideText(EditedText(*subject_.text));
    rule_.SetOverrideReturnPath(returnPath_.box->isChecked());
    rule_.SetReturnPathText(EditedText(*returnPath_.text));
    rule_.SetSignMessage(sign_->isChecked());
    rule_.SetConvertToPlainText(plainText_->isChecked());
    rule_.SetStripAttachments(strip_->isChecked());
    rule_.SetMakeWirelessCompatible(wireless_->isChecked());
    rule_.SetAddHeader(addHeader_->isChecked());
    rule_.SetAddFooter(addFooter_->isChecked());
}
