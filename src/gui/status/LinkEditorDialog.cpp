/*
 * Lets the user edit one link's name and URL as the view of a CLinkEditor. The presenter fills the
 * fields through SetId and SetUrl, and OnOk carries the edited texts back to it, closing the
 * dialog only if both are accepted. Until then edits live in the two line edits alone.
 */
#include "gui/status/LinkEditorDialog.h"

#include "controls/DialogHelp.h"
#include "controls/OkCancelButtons.h"
#include "controls/PlainText.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/ZqkException.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

using LinkTracker::CLinkEditor;

CLinkEditorDialog::CLinkEditorDialog(CLinkEditor& editor, QWidget* parent)
    : QDialog(parent), editor_(editor), name_(new QLineEdit(this)), url_(new QLineEdit(this)),
      mergeField_(new QLabel(QString::fromStdString(CLinkEditor::MergeFieldOf("sampleid")), this))
{
    SetDialogHelp(this, kLinkEditorDialogId);
    setWindowTitle("Click-Tracking Link");
    name_->setObjectName("name");
    url_->setObjectName("url");
    mergeField_->setObjectName("mergeField");
    mergeField_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* nameLabel = new QLabel("&Name:", this);
    nameLabel->setBuddy(name_);
    auto* urlLabel = new QLabel("&URL:", this);
    urlLabel->setBuddy(url_);
    auto* layout = new QGridLayout(this);
    layout->addWidget(nameLabel, 0, 0);
    layout->addWidget(name_, 0, 1, 1, 2);
    layout->addWidget(urlLabel, 1, 0);
    layout->addWidget(new QLabel("http://", this), 1, 1);
    layout->addWidget(url_, 1, 2);
    layout->addWidget(new QLabel("Here's how you can use this link in your messages:", this), 2, 0,
                      1, 3);
    layout->addWidget(mergeField_, 3, 0, 1, 3);
    layout->addWidget(MakeOkCancelButtons(this, [this] { OnOk(); }), 4, 0, 1, 3);
    layout->setColumnStretch(2, 1);

    // textChanged fires for changes made by code as well as by typing, so a name put in by SetId
    // also replaces the "sampleid" sample. For that the connection must exist before UpdateView
    // runs.
    connect(name_, &QLineEdit::textChanged, this,
            [this] { SetPlainText(*mergeField_, CLinkEditor::MergeFieldOf(EditedText(*name_))); });
    // Comes last because the presenter may call SetId and SetUrl from here on, and these write to
    // the fields created above.
    editor_.SetView(this);
    editor_.UpdateView();
}

CLinkEditorDialog::~CLinkEditorDialog()
{
    // The presenter outlives the dialog and would otherwise keep a pointer to a destroyed view.
    editor_.SetView(nullptr);
}

void CLinkEditorDialog::SetId(const std::string& id)
{
    ShowStoredText(*name_, id);
}

void CLinkEditorDialog::SetUrl(const std::string& url)
{
    ShowStoredText(*url_, CLinkEditor::UrlForEditing(url));
}

void CLinkEditorDialog::OnOk()
{
    try {
        // An exception from either setter skips accept(), so the dialog stays open with the typed
        // texts still in its fields. The URL is handed over only after the name was taken.
        editor_.SetId(EditedText(*name_));
        editor_.SetUrl(CLinkEditor::UrlFromEditing(EditedText(*url_)));
    } catch (const CZqkException& refused) {
        ShowMessage(this, UserErrorText(&refused), MB_ICONERROR);
        return;
    }
    accept();
}
