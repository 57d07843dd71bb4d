/*
 * Shows and edits one subscriber through three pages that share a MemberEditor, which holds the
 * working copy. Each page makes its widgets in BuildPage, attaches itself as a view and then asks
 * for an update, upon which the editor pushes values in through the Show methods. Typed values go
 * back only when UpdateAndValidate or SaveValuesToEditor is called, while a chosen next follow-up
 * and Stop reach the editor at once. Validation runs in the editor, which reports a bad address by
 * calling back into the General page.
 */
#include "lists/MemberPages.h"

#include "controls/BuddyLabel.h"
#include "controls/DialogHelp.h"
#include "controls/NameDetailsDialog.h"
#include "controls/PlainText.h"
#include "editors/MembersEditor.h"
#include "fupdaemon/FollowUpStatus.h"
#include "utility/address/NameParts.h"
#include "utility/html/HtmlEscape.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBrowser>
#include <QVBoxLayout>

// The template ids of the windows here, which name their help topics.
constexpr int kMemberGeneralPageId = 406;
constexpr int kMemberFieldsPageId = 407;
constexpr int kMemberOptInInfoPageId = 409;

namespace {

// Set on the address edit in BuildPage and reported by both address failures, so the id from
// Validate leads back to that edit; the two uses must stay the same.
constexpr int kEmailId = 1039;

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. With "a\nb" and "\n" to "\r\n", the match at 1 gives "a\r\nb" and the next
// search starts at 3. `from` must not be empty, or the loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

std::string FormatMemberTime(const boost::posix_time::ptime& time, const std::string& unset)
{
    // Special values such as not_a_date_time have no date digits, so they must leave before the
    // fixed positions below are used.
    if (time.is_special())
        return unset;
    std::string text = boost::posix_time::to_iso_extended_string(time);
    // Position 10 is the "T" between date and time, and 19 characters end at the seconds:
    // "2024-03-05T14:07:09.250000" becomes "2024-03-05 14:07:09".
    text[10] = ' ';
    return text.substr(0, 19);
}

CMemberGeneralPage::CMemberGeneralPage(MemberEditor& editor, QWidget* parent)
    : CPropertyPageExt("General", parent), editor_(editor)
{
    setObjectName("memberGeneralPage");
    SetDialogHelp(this, kMemberGeneralPageId);
}

void CMemberGeneralPage::BuildPage()
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    email_ = new QLineEdit(this);
    email_->setObjectName("email");
    SetControlId(kEmailId, email_);
    form->addRow("&Email:", email_);
    fullName_ = new QLineEdit(this);
    fullName_->setObjectName("fullName");
    // textEdited comes from typing only, not from text set by code, so showing a stored name does
    // not split it again and overwrite the stored parts.
    connect(fullName_, &QLineEdit::textEdited, this, [this] { SplitFullName(); });
    auto* nameDetails = new QPushButton("&Full name…", this);
    nameDetails->setObjectName("nameDetails");
    // Otherwise Enter in one of the edits could press this button and open the name dialog.
    nameDetails->setAutoDefault(false);
    connect(nameDetails, &QPushButton::clicked, this, [this] { EditNameDetails(); });
    form->addRow(nameDetails, fullName_);
    notes_ = new QPlainTextEdit(this);
    notes_->setObjectName("notes");
    form->addRow("N&otes:", notes_);
    subscribedAt_ = new QLabel(this);
    subscribedAt_->setObjectName("subscribedAt");
    form->addRow("Subscribed at:", subscribedAt_);
    layout->addLayout(form);

    followUpGroup_ = new QWidget(this);
    auto* followUps = new QFormLayout(followUpGroup_);
    auto* nextRow = new QHBoxLayout;
    nextFollowUp_ = new QComboBox(followUpGroup_);
    nextFollowUp_->setObjectName("nextFollowUp");
    // activated comes only from the user's choice. The editor receives the caption of the item,
    // which for the first item is the none text itself.
    connect(nextFollowUp_, &QComboBox::activated, this,
            [this] { editor_.SetNextFollowUp(nextFollowUp_->currentText().toStdString()); });
    stop_ = new QPushButton("S&top", followUpGroup_);
    stop_->setObjectName("stop");
    connect(stop_, &QPushButton::clicked, this, [this] {
        editor_.StopFollowUps();
        editor_.UpdateViews();
    });
    nextRow->addWidget(nextFollowUp_, 1);
    nextRow->addWidget(stop_);
    followUps->addRow(MakeBuddyLabel("&Next follow-up:", nextFollowUp_, followUpGroup_), nextRow);
    lastSent_ = new QLabel(followUpGroup_);
    lastSent_->setObjectName("lastSent");
    followUps->addRow("Last sent:", lastSent_);
    sentAt_ = new QLabel(followUpGroup_);
    sentAt_->setObjectName("sentAt");
    followUps->addRow("Sent at:", sentAt_);
    layout->addWidget(followUpGroup_);
    active_ = new QCheckBox("A&ctive (include this subscriber when sending messages)", this);
    active_->setObjectName("active");
    layout->addWidget(active_);

    // The Show methods use the widgets made above without a null check, so the page attaches only
    // once all of them exist.
    editor_.AttachView(this);
    editor_.UpdateViews();
    email_->setFocus();
}

void CMemberGeneralPage::SplitFullName()
{
    // The parts, not the line's text, are what UpdateAndValidate stores, so they must follow each
    // keystroke.
    const StringList words = SplitNameWords(EditedText(*fullName_));
    first_ = FirstNamePart(words);
    middle_ = MiddleNamePart(words);
    last_ = LastNamePart(words);
}

void CMemberGeneralPage::EditNameDetails()
{
    CNameDetailsDialog dialog(first_, middle_, last_, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Empty parts add no extra space: "Ann", "" and "Lee" give "Ann Lee".
    std::string full;
    for (const std::string* part : {&first_, &middle_, &last_})
        if (!part->empty())
            full += (full.empty() ? "" : " ") + *part;
    // This does not run SplitFullName, so the parts stay as divided in the dialog, even where
    // splitting the joined text would divide them otherwise, as with a first name of two words.
    ShowStoredText(*fullName_, full);
}

bool CMemberGeneralPage::UpdateAndValidate()
{
    // The widgets are null until BuildPage has run, and the sheet may validate a page that was
    // never opened.
    EnsureBuilt();
    editor_.SetEmail(EditedText(*email_));
    editor_.SetFirstName(first_);
    editor_.SetMiddleName(middle_);
    editor_.SetLastName(last_);
    editor_.SetNotes(EditedText(*notes_));
    editor_.SetActive(active_->isChecked());
    // Cleared before each run, because the callbacks that Validate makes on this page fill them
    // and an earlier failure must not linger.
    failedId_ = 0;
    failure_.clear();
    return editor_.Validate(*this);
}

void CMemberGeneralPage::Validate(int& id, std::string& message)
{
    // On success both arguments keep the caller's values.
    if (!UpdateAndValidate()) {
        id = failedId_;
        message = failure_;
    }
}

bool CMemberGeneralPage::OnInvalidEmail(const std::string& reason)
{
    failedId_ = kEmailId;
    failure_ = "Please enter an email address.";
    // The working copy already holds the typed address, set by UpdateAndValidate before
    // validation. An empty address gets the plain request alone; any other also gets the editor's
    // reason.
    if (!editor_.GetWorkingCopy().GetEmail().empty())
        failure_ += " " + reason + ".";
    return false;
}

bool CMemberGeneralPage::OnDuplicateEmail()
{
    failedId_ = kEmailId;
    failure_ = "This email address already exists in this subscriber list.";
    return false;
}

void CMemberGeneralPage::ShowFollowUpSection(bool shown)
{
    // Works one way: true changes nothing, so a group once hidden is not brought back here.
    if (!shown)
        followUpGroup_->hide();
}

void CMemberGeneralPage::ShowEmail(const std::string& email)
{
    ShowStoredText(*email_, email);
}

void CMemberGeneralPage::ShowFullName(const std::string& name)
{
    ShowStoredText(*fullName_, name);
}

void CMemberGeneralPage::ShowNotes(const std::string& notes)
{
    ShowStoredText(*notes_, notes);
}

void CMemberGeneralPage::ShowActive(bool active)
{
    active_->setChecked(active);
}

void CMemberGeneralPage::ShowFollowUpNames(const std::vector<std::string>& names,
                                           const std::string& noneText)
{
    // Clearing and refilling moves the current item; the blocker keeps those changes from being
    // signalled as if they were choices.
    QSignalBlocker blocker(nextFollowUp_);
    nextFollowUp_->clear();
    const bool any = !names.empty();
    nextFollowUp_->setEnabled(any);
    stop_->setEnabled(any);
    // The placeholder stands in a disabled box, so the user cannot choose it and it does not reach
    // the editor as a follow-up name.
    if (!any) {
        nextFollowUp_->addItem(noFollowUpsText);
        return;
    }
    // The none text always takes index 0, which ShowNextFollowUp relies on; the names follow from
    // index 1 in the order given.
    nextFollowUp_->addItem(Q(noneText));
    for (const std::string& name : names)
        nextFollowUp_->addItem(Q(name));
}

void CMemberGeneralPage::ShowLastSentFollowUp(const std::string& name)
{
    lastSent_->setText(Q(name));
}

void CMemberGeneralPage::ShowLastSentAt(const boost::posix_time::ptime& time)
{
    sentAt_->setText(Q(FormatMemberTime(time, FupDaemon::NoneFollowUpText())));
}

void CMemberGeneralPage::ShowNextFollowUp(const std::string& name)
{
    QSignalBlocker blocker(nextFollowUp_);
    // Looks among the items present now, so the names must have been shown first. With names "A"
    // and "B", "B" is at index 2; an empty or unknown name falls back to the none text at 0.
    const int index = nextFollowUp_->findText(Q(name));
    nextFollowUp_->setCurrentIndex(name.empty() || index < 0 ? 0 : index);
}

void CMemberGeneralPage::ShowSubscribedAt(const boost::posix_time::ptime& time)
{
    subscribedAt_->setText(Q(FormatMemberTime(time, MembersEditor::noSubscriptionText)));
}

CMemberFieldsPage::CMemberFieldsPage(MemberEditor& editor,
                                     std::function<void(QWidget*)> manageFields, QWidget* parent)
    : CPropertyPageExt("Custom Fields", parent), editor_(editor),
      manageFields_(std::move(manageFields))
{
    setObjectName("memberFieldsPage");
    SetDialogHelp(this, kMemberFieldsPageId);
}

void CMemberFieldsPage::BuildPage()
{
    auto* layout = new QVBoxLayout(this);
    form_ = new QWidget(this);
    form_->setObjectName("fields");
    // Given its parent, the layout installs itself on form_, where ShowCustomFields fetches it
    // again; that cast needs it to remain a QFormLayout.
    new QFormLayout(form_);
    layout->addWidget(form_, 1);
    if (manageFields_) {
        auto* manage = new QPushButton("&Manage Subscriber Fields\u2026", this);
        manage->setObjectName("manageFields");
        connect(manage, &QPushButton::clicked, this, [this] {
            SaveValuesToEditor(); // typed values survive the dialog
            manageFields_(window());
            // Fields may have been added or removed in the dialog, so the rows are drawn anew from
            // the editor.
            editor_.UpdateView(*this);
        });
        layout->addWidget(manage, 0, Qt::AlignLeft);
    }
    editor_.AttachView(this);
    editor_.UpdateViews();
}

void CMemberFieldsPage::ShowCustomFields(const std::map<std::string, std::string>& fields)
{
    auto* form = static_cast<QFormLayout*>(form_->layout());
    // removeRow also deletes the label and edit of the row. The pointers in edits_ dangle from
    // here until the map is cleared, so nothing may read them in between.
    while (form->rowCount() > 0)
        form->removeRow(0);
    edits_.clear();
    for (const auto& [name, value] : fields) {
        auto* edit = new QLineEdit(form_);
        ShowStoredText(*edit, value);
        edit->setObjectName(Q("field:" + name));
        form->addRow(Q(name), edit);
        edits_[name] = edit;
    }
}

void CMemberFieldsPage::SaveValuesToEditor()
{
    EnsureBuilt();
    // The loop walks edits_ while calling the editor, so SetCustomField must not lead to
    // ShowCustomFields on this page, which would delete the edits and clear the map under it.
    for (const auto& [name, edit] : edits_)
        editor_.SetCustomField(name, EditedText(*edit));
}

CMemberOptInInfoPage::CMemberOptInInfoPage(MemberEditor& editor, QWidget* parent)
    : CPropertyPageExt("Subscription Information", parent), editor_(editor)
{
    setObjectName("memberOptInInfoPage");
    SetDialogHelp(this, kMemberOptInInfoPageId);
}

void CMemberOptInInfoPage::BuildPage()
{
    auto* layout = new QVBoxLayout(this);
    view_ = new QTextBrowser(this);
    view_->setObjectName("optInHeaders");
    layout->addWidget(view_, 1);
    auto* copy = new QPushButton("&Copy to Clipboard", this);
    copy->setObjectName("copyToClipboard");
    connect(copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(Q(clipboardText_)); });
    layout->addWidget(copy, 0, Qt::AlignLeft);
    editor_.AttachView(this);
    editor_.UpdateViews();
}

void CMemberOptInInfoPage::ShowOptInHeaders(const std::string& headers)
{
    // Taken from the headers as given, before any escaping or shortening for display, and kept
    // because the copy button reads it later. Expects bare "\n" line ends.
    clipboardText_ = ReplaceAll(headers, "\n", "\r\n");
    const std::string shown = EscapeHtml(ShownWholeText(headers));
    // The breaks go in after escaping; the other way round, "<br>" itself would be escaped and
    // appear as text.
    view_->setHtml(Q("<body><div>" + ReplaceAll(shown, "\n", "<br>") + "</div></body>"));
}
