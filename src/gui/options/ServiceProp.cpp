/*
 * Edits the mail check period, the retry count and the handling of names, and opens the account
 * sheets through a hook. The controls do not exist until BuildPage has run, so LoadSettings and
 * Store do nothing before that. BuildPage ends by loading the settings, and a later LoadSettings
 * replaces whatever the controls show. The owning sheet calls Validate before Store.
 */
#include "gui/options/ServiceProp.h"

#include "controls/BuddyLabel.h"
#include "controls/DialogHelp.h"
#include "controls/Separator.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

// The page's template id, which names its help topic.
constexpr int kServicePageId = 146;

CServiceProp::CServiceProp(OptionsHooks hooks, QWidget* parent)
    : CPropertyPageExt("&Mail Settings", parent), hooks_(std::move(hooks))
{
    setObjectName("mailSettingsPage");
    SetDialogHelp(this, kServicePageId);
}

void CServiceProp::BuildPage()
{
    auto* layout = new QGridLayout(this);
    int row = 0;
    // Shared by both account buttons, which differ in the page they ask for. A button without its
    // hook is disabled, so a click cannot reach an empty std::function.
    auto button = [this](const char* text, const char* name, bool outgoing) {
        auto* pushButton = new QPushButton(text, this);
        pushButton->setObjectName(name);
        pushButton->setEnabled(bool(hooks_.editMailAccounts));
        connect(pushButton, &QPushButton::clicked, this,
                [this, outgoing] { hooks_.editMailAccounts(outgoing, this); });
        return pushButton;
    };
    layout->addWidget(new CStaticSeparator("Incoming mail", this), row++, 0, 1, 3);
    layout->addWidget(button("Incoming Mail &Accounts…", "incomingAccounts", false), row++, 0);
    auto* period = new QLineEdit(this);
    period->setObjectName("period");
    // The number box wraps an edit that is created only here, so it is an optional filled now
    // rather than in the constructor.
    period_.emplace(period, Settings::Service::Period);
    layout->addWidget(MakeBuddyLabel("Ch&eck for new mail every", period, this), row, 0);
    layout->addWidget(period, row, 1);
    layout->addWidget(new QLabel("minute(s)", this), row++, 2);

    layout->addWidget(new CStaticSeparator("Outgoing mail", this), row++, 0, 1, 3);
    layout->addWidget(button("Outgoing Mail &Servers…", "outgoingAccounts", true), row++, 0);
    auto* retries = new QLineEdit(this);
    retries->setObjectName("retries");
    retries_.emplace(retries, Settings::Service::OutgoingRetryCount);
    retriesUpDown_ = new QSpinBox(this);
    retriesUpDown_->setObjectName("retriesUpDown");
    retriesUpDown_->setRange(0, 99);
    retriesUpDown_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // The arrows step the edit's number within 0..99; a typed number may lie beyond.
    connect(retriesUpDown_, &QSpinBox::valueChanged, this,
            [retries](int value) { retries->setText(QString::number(value)); });
    layout->addWidget(MakeBuddyLabel("&Retries:", retries, this), row, 0);
    layout->addWidget(retries, row, 1);
    layout->addWidget(retriesUpDown_, row++, 2);

    layout->addWidget(new CStaticSeparator("Advanced", this), row++, 0, 1, 3);
    capitalize_ =
        new QCheckBox("Ca&pitalize first letters of names when resolving data fields", this);
    capitalize_->setObjectName("capitalizeNames");
    layout->addWidget(capitalize_, row++, 0, 1, 3);
    substitute_ = new QLineEdit(this);
    substitute_->setObjectName("substituteName");
    layout->addWidget(MakeBuddyLabel("Substitute &text for empty name field:", substitute_, this),
                      row, 0);
    layout->addWidget(substitute_, row++, 1, 1, 2);
    // The empty row below the last control takes the spare height and keeps the rows above
    // together at the top.
    layout->setRowStretch(row, 1);

    // These ids must match the ones Validate returns, so that a refusal points to its edit.
    SetControlId(kPeriodId, period);
    SetControlId(kRetriesId, retries);
    SetControlId(kSubstituteNameId, substitute_);
    // Comes last because it writes to the controls created above.
    LoadSettings();
}

void CServiceProp::LoadSettings()
{
    // An unbuilt page can skip this, as BuildPage loads the current settings itself.
    if (!IsBuilt())
        return;
    period_->Load();
    capitalize_->setChecked(GetSettingInt(Settings::Service::CapitalizeNames) != 0);
    substitute_->setText(QString::fromStdString(GetSettingString(Settings::Service::SubstituteName)));
    const int retries = GetSettingInt(Settings::Service::OutgoingRetryCount);
    // The spin box limits its value to 0..99, so a stored 150 becomes 99 there. Blocking its
    // signal keeps that 99 out of the edit, and the load below then shows the stored text itself.
    QSignalBlocker quiet(retriesUpDown_);
    retriesUpDown_->setValue(retries);
    retries_->Load();
}

// Reports one refusal at a time, in the order period, substitute, retries; id and message stay as
// they were when all three pass. The page must be built, since the boxes are empty optionals
// before that.
void CServiceProp::Validate(int& id, std::string& message)
{
    if (const auto refusal = period_->Refusal(kCheckPeriodWhat)) {
        id = kPeriodId;
        message = *refusal;
    } else if (substitute_->text().isEmpty()) {
        id = kSubstituteNameId;
        message = "Please enter a substitute for an empty name field.\n\nThis substitute is used "
                  "in all outgoing messages whenever a subscriber has no name.";
    } else if (const auto retries = retries_->Refusal("The number of retries")) {
        id = kRetriesId;
        message = *retries;
    }
}

void CServiceProp::Store()
{
    if (!IsBuilt())
        return;
    // The page has no control for this switch, so each store turns it on along with the period.
    SetSettingInt(1, Settings::Service::UsePeriod);
    period_->Store();
    // Loading takes any nonzero number as checked, so a stored 2 comes back as 1.
    SetSettingInt(capitalize_->isChecked() ? 1 : 0, Settings::Service::CapitalizeNames);
    SetSettingString(substitute_->text().toStdString(), Settings::Service::SubstituteName);
    // Writes only if the box yields a number; otherwise the stored text stays.
    retries_->Store();
}
