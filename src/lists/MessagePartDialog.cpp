/*
 * Edits one message part, its text and whether it is HTML, in a dialog that serves both footer and
 * header. The constructor copies the part's values into the widgets, and OnOk hands them back in a
 * single call.
 */
#include "lists/MessagePartDialog.h"

#include "controls/DialogHelp.h"
#include "controls/OkCancelButtons.h"
#include "controls/PlainText.h"
#include "controls/Separator.h"
#include "datalayer/CMessageInMem.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The template ids of the two dialogs, which name their help topics.
constexpr int kFooterDialogId = 254;
constexpr int kHeaderDialogId = 255;

// The part is kept by reference, so it must outlive the dialog. Apart from the wording and help
// topic, the kind changes nothing.
CMessagePartDialog::CMessagePartDialog(MessagePart kind, CMessageInMem& part, QWidget* parent)
    : QDialog(parent), part_(part), text_(new QPlainTextEdit(this)),
      html_(new QCheckBox("&Html source", this))
{
    const bool footer = kind == MessagePart::Footer;
    SetDialogHelp(this, footer ? kFooterDialogId : kHeaderDialogId);
    setWindowTitle(footer ? "Insert Footer" : "Insert Header");
    text_->setObjectName("text");
    html_->setObjectName("html");
    ShowStoredText(*text_, part_.GetMessage().GetBody());
    // The box is the reverse of the part's plain-text flag, and OnOk passes its state on as the
    // HTML flag, so an untouched box keeps the kind of text.
    html_->setChecked(!part_.GetMessage().IsPlainText());

    auto* note = new QLabel(
        QString("If the checkbox labeled \"Html source\" is marked, you can include HTML tags in "
                "%1 text. Please note that if this option is on, every forwarded message will be "
                "converted to HTML.")
            .arg(footer ? "footer" : "header"),
        this);
    // Without wrapping, this long note would stretch the dialog to the width of a single line.
    note->setWordWrap(true);
    QDialogButtonBox* buttons = MakeOkCancelButtons(this, [this] { OnOk(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(html_);
    layout->addWidget(note);
    layout->addWidget(new CSeparator(this));
    layout->addWidget(buttons);
}

void CMessagePartDialog::OnOk()
{
    // The edit's line ends are "\n", as stored.
    part_.SetBody(EditedText(*text_), html_->isChecked());
    accept();
}
