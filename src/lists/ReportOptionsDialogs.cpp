/*
 * Two option dialogs on a common base turn check boxes into the source, type and e-mail filters of
 * a report. Each constructor loads its boxes from the settings and then calls Arrange, which lays
 * them out and registers "Generate" as the OK button of CDialogExt. Validate rejects a bad pattern
 * before anything is applied. Each accept() then sets all three filters, saves the choices for
 * next time and calls CDialogExt::accept() last.
 */
#include "lists/ReportOptionsDialogs.h"

#include "controls/DialogHelp.h"
#include "controls/OkCancelButtons.h"
#include "controls/PlainText.h"
#include "datalayer/CAction.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/text/TextChecks.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kFilterTextId = 1016;

// The action log's source of an entry begins with these texts; any rest is matched as well.
std::string SourcePattern(const std::string& text)
{
    // The text goes in unescaped, so a bar in it separates alternatives inside the group.
    // "Response Message|Reply" becomes "(Response Message|Reply.*?).*", where the final .* takes
    // whatever follows either text.
    return "(" + text + ".*?).*";
}

QCheckBox* Box(const char* caption, const char* name, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

} // namespace

// The report is kept by reference and changed in accept(), so it must outlive the dialog.
ReportOptionsDialogBase::ReportOptionsDialogBase(DataLayer::IActionReportFilters& report,
                                                 const char* filterCaption,
                                                 const char* filterLabel, QWidget* parent)
    : CDialogExt(parent), report_(report), filter_(Box(filterCaption, "filter", this)),
      filterLabel_(new QLabel(filterLabel, this)), filterText_(new QLineEdit(this)),
      regex_(Box("&Enable regular expressions", "regex", this))
{
    setWindowTitle("Report Options");
    filterText_->setObjectName("emailFilter");
    filterLabel_->setBuddy(filterText_);
    // Validate names the edit box by this same id when it refuses the pattern.
    SetControlId(kFilterTextId, filterText_);
    connect(filter_, &QCheckBox::toggled, this, [this] { UpdateFilterEnabling(); });
}

void ReportOptionsDialogBase::Arrange(int dialogId, const char* heading,
                                      std::initializer_list<QCheckBox*> boxes)
{
    // The callback is empty because OK is routed through SetOkButton below rather than through the
    // button box.
    QDialogButtonBox* buttons = MakeOkCancelButtons(this, [] {});
    buttons->addButton(MakeHelpButton(this, dialogId), QDialogButtonBox::HelpRole);
    QPushButton* generate = buttons->button(QDialogButtonBox::Ok);
    generate->setText("Generate");
    // The base's OK runs validation first; the box's own accepted signal must not bypass it.
    disconnect(buttons, &QDialogButtonBox::accepted, nullptr, nullptr);
    SetOkButton(generate);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(heading, this));
    for (QCheckBox* box : boxes)
        layout->addWidget(box);
    layout->addWidget(filter_);
    auto* row = new QHBoxLayout;
    row->addWidget(filterLabel_);
    row->addWidget(filterText_);
    layout->addLayout(row);
    layout->addWidget(regex_);
    layout->addWidget(buttons);
}

void ReportOptionsDialogBase::FillFilter(bool on, const std::string& text, bool regex)
{
    filter_->setChecked(on);
    ShowStoredText(*filterText_, text);
    regex_->setChecked(regex);
    // Needed besides the toggled connection: setChecked(false) on a box that is already unticked
    // emits no signal, and the filter controls would stay enabled.
    UpdateFilterEnabling();
}

void ReportOptionsDialogBase::UpdateFilterEnabling()
{
    const bool on = filter_->isChecked();
    filterLabel_->setEnabled(on);
    filterText_->setEnabled(on);
    regex_->setEnabled(on);
}

void ReportOptionsDialogBase::Validate(int& id, std::string& message)
{
    // A pattern that is switched off, or is used as plain text, needs no check. Both outputs are
    // then left as the caller set them, as they are for a valid pattern.
    if (!filter_->isChecked() || !regex_->isChecked())
        return;
    try {
        ValidateRegularExpression(EditedText(*filterText_));
    } catch (const CZqkException& error) {
        // The exception ends here and becomes a message tied to the filter box.
        id = kFilterTextId;
        message = error.GetMessage();
    }
}

void ReportOptionsDialogBase::ApplyEmailFilter()
{
    // With filtering off an empty filter is set explicitly, so one the report already held does
    // not stay in force, whatever text is still in the box.
    if (filter_->isChecked())
        report_.SetEmailFilter(EditedText(*filterText_), regex_->isChecked());
    else
        report_.SetEmailFilter({}, false);
}

CMessageEventsReportDialog::CMessageEventsReportDialog(DataLayer::IActionReportFilters& report,
                                                       bool hasFollowUps, QWidget* parent)
    : ReportOptionsDialogBase(report, "Enable f&iltering", "Re&cipient email filter:", parent),
      all_(Box("&All messages", "all", this)), replies_(Box("Automatic &replies", "replies", this)),
      followUps_(Box("&Follow-up messages", "followUps", this))
{
    namespace Keys = Settings::OutMsgStats;
    // The stored values are loaded before the signals are connected, so loading does not set off
    // the exclusion rules and a stored combination shows just as it was saved.
    all_->setChecked(GetSettingInt(Keys::IncludeAll) != 0);
    replies_->setChecked(GetSettingInt(Keys::IncludeResponses) != 0);
    followUps_->setChecked(hasFollowUps && GetSettingInt(Keys::IncludeFollowUps) != 0);
    followUps_->setVisible(hasFollowUps);
    FillFilter(GetSettingInt(Keys::Filter) != 0, GetSettingString(Keys::RecipientEmailFilter),
               GetSettingInt(Keys::Regex) != 0);
    // "All" and the single kinds exclude each other; unticking never ticks another box.
    connect(all_, &QCheckBox::toggled, this, [this](bool on) {
        // Unticking the kinds makes them emit toggled(false), which their handlers below ignore.
        // That is what keeps the two connections from calling each other in a circle; the same
        // holds when a kind unticks "All".
        if (on) {
            replies_->setChecked(false);
            followUps_->setChecked(false);
        }
    });
    for (QCheckBox* kind : {replies_, followUps_})
        connect(kind, &QCheckBox::toggled, this, [this](bool on) {
            if (on)
                all_->setChecked(false);
        });
    Arrange(kMessageEventsReportDialogId,
            "Include the following types of messages in the report:", {all_, replies_, followUps_});
}

void CMessageEventsReportDialog::accept()
{
    std::string source;
    // "All" leaves the pattern empty and takes precedence over the other boxes. With both kinds
    // ticked the result is "(Response Message|Reply.*?).*|(Follow-up: .*?).*", and with nothing
    // ticked it is empty, as for "All".
    if (!all_->isChecked()) {
        if (replies_->isChecked())
            source = SourcePattern("Response Message|Reply");
        if (followUps_->isChecked())
            source += (source.empty() ? "" : "|") + SourcePattern("Follow-up: ");
    }
    report_.SetSourceFilter(source, true);
    ApplyEmailFilter();
    // The type is fixed to sent messages, a single name, so the flag is false here; the other
    // dialog joins several names with a bar and passes true.
    report_.SetTypeFilter(DataLayer::CAction::GetTypeName(DataLayer::CAction::typeSend), false);

    namespace Keys = Settings::OutMsgStats;
    // The text is saved even while filtering is off, so it is back in the box when the dialog
    // opens again.
    SetSettingString(EditedText(*filterText_), Keys::RecipientEmailFilter);
    SetSettingInt(followUps_->isChecked() ? 1 : 0, Keys::IncludeFollowUps);
    SetSettingInt(replies_->isChecked() ? 1 : 0, Keys::IncludeResponses);
    SetSettingInt(all_->isChecked() ? 1 : 0, Keys::IncludeAll);
    SetSettingInt(filter_->isChecked() ? 1 : 0, Keys::Filter);
    SetSettingInt(regex_->isChecked() ? 1 : 0, Keys::Regex);
    CDialogExt::accept();
}

// The four boxes are independent of each other, unlike those of the message dialog, so no
// exclusion signals are connected.
COptInOutEventsReportDialog::COptInOutEventsReportDialog(DataLayer::IActionReportFilters& report,
                                                         QWidget* parent)
    : ReportOptionsDialogBase(report, "Enable &filtering", "&Subscriber email filter:", parent),
      optIns_(Box("Email subscr&ibe requests", "optIns", this)),
      optOuts_(Box("Email &unsubscribe requests", "optOuts", this)),
      added_(Box("Subscribers added &manually", "added", this)),
      removed_(Box("Subscribers &removed manually", "removed", this))
{
    namespace Keys = Settings::OptInOutStats;
    optIns_->setChecked(GetSettingInt(Keys::OptIns) != 0);
    optOuts_->setChecked(GetSettingInt(Keys::OptOuts) != 0);
    added_->setChecked(GetSettingInt(Keys::Add) != 0);
    removed_->setChecked(GetSettingInt(Keys::Remove) != 0);
    FillFilter(GetSettingInt(Keys::Filter) != 0, GetSettingString(Keys::SubscriberEmailFilter),
               GetSettingInt(Keys::Regex) != 0);
    Arrange(kOptInOutEventsReportDialogId,
            "Include the following actions in the report:", {optIns_, optOuts_, added_, removed_});
}

void COptInOutEventsReportDialog::accept()
{
    // Pairs each box with its action type; the order here is the order of the names in the
    // pattern.
    const std::pair<QCheckBox*, int> kinds[] = {{optIns_, DataLayer::CAction::typeSubscribe},
                                                {optOuts_, DataLayer::CAction::typeUnsubscribe},
                                                {added_, DataLayer::CAction::typeManualAdd},
                                                {removed_, DataLayer::CAction::typeManualRemove}};
    // With optIns_ and added_ ticked this becomes the names of typeSubscribe and typeManualAdd
    // with a bar between them. With no box ticked it stays empty.
    std::string types;
    for (const auto& [box, type] : kinds)
        if (box->isChecked())
            types += (types.empty() ? "" : "|") + DataLayer::CAction::GetTypeName(type);
    // This report selects by type alone, so a source filter set on the report earlier is cleared.
    report_.SetSourceFilter({}, true);
    report_.SetTypeFilter(types, true);
    ApplyEmailFilter();

    namespace Keys = Settings::OptInOutStats;
    SetSettingInt(optIns_->isChecked() ? 1 : 0, Keys::OptIns);
    SetSettingInt(optOuts_->isChecked() ? 1 : 0, Keys::OptOuts);
    SetSettingInt(added_->isChecked() ? 1 : 0, Keys::Add);
    SetSettingInt(removed_->isChecked() ? 1 : 0, Keys::Remove);
    // The keys come from OptInOutStats, so this dialog's filter is remembered apart from that of
    // the message dialog.
    SetSettingInt(filter_->isChecked() ? 1 : 0, Keys::Filter);
    SetSettingString(EditedText(*filterText_), Keys::SubscriberEmailFilter);
    SetSettingInt(regex_->isChecked() ? 1 : 0, Keys::Regex);
    CDialogExt::accept();
}
