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
    period_ = new QLineEdit(this);
    period_->setObjectName("period");
    layout->addWidget(MakeBuddyLabel("Ch&eck for new mail every", period_, this), row, 0);
    layout->addWidget(period_, row, 1);
    layout->addWidget(new QLabel("minute(s)", this), row++, 2);

    layout->addWidget(new CStaticSeparator("Outgoing mail", this), row++, 0, 1, 3);
    layout->addWidget(button("Outgoing Mail &Servers…", "outgoingAccounts", true), row++, 0);
    retries_ = new QLineEdit(this);
    retries_->setObjectName("retries");
    retriesUpDown_ = new QSpinBox(this);
    retriesUpDown_->setObjectName("retriesUpDown");
    retriesUpDown_->setRange(0, 99);
    retriesUpDown_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // The arrows step the edit's number within 0..99; a typed number may lie beyond.
    connect(retriesUpDown_, &QSpinBox::valueChanged, this,
            [this](int value) { retries_->setText(QString::number(value)); });
    layout->addWidget(MakeBuddyLabel("&Retries:", retries_, this), row, 0);
    layout->addWidget(retries_, row, 1);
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
    layout->setRowStretch(row, 1);

    SetControlId(kPeriodId, period_);
    SetControlId(kRetriesId, retries_);
    SetControlId(kSubstituteNameId, substitute_);
    LoadSettings();
}

void CServiceProp::LoadSettings()
{
    if (!IsBuilt())
        return;
    period_->setText(QString::number(GetSettingInt(Settings::Service::Period)));
    capitalize_->setChecked(GetSettingInt(Settings::Service::CapitalizeNames) != 0);
    substitute_->setText(QString::fromStdString(GetSettingString(Settings::Service::SubstituteName)));
    const int retries = GetSettingInt(Settings::Service::OutgoingRetryCount);
    QSignalBlocker quiet(retriesUpDown_);
    retriesUpDown_->setValue(retries);
    retries_->setText(QString::number(retries));
}

void CServiceProp::Validate(int& id, std::string& message)
{
    if (!kCheckPeriodMinutes.Read(period_->text().toStdString())) {
        id = kPeriodId;
        message = kCheckPeriodMinutes.Refusal("The minutes between checks for new mail");
    } else if (substitute_->text().isEmpty()) {
        id = kSubstituteNameId;
        message = "Please enter a substitute for an empty name field.\n\nThis substitute is used "
                  "in all outgoing messages whenever a subscriber has no name.";
    } else if (!kRetryCounts.Read(retries_->text().toStdString())) {
        id = kRetriesId;
        message = kRetryCounts.Refusal("The number of retries");
    }
}

void CServiceProp::Store()
{
    if (!IsBuilt())
        return;
    SetSettingInt(1, Settings::Service::UsePeriod);
    if (const auto period = kCheckPeriodMinutes.Read(period_->text().toStdString()))
        SetSettingInt(*period, Settings::Service::Period);
    SetSettingInt(capitalize_->isChecked() ? 1 : 0, Settings::Service::CapitalizeNames);
    SetSettingString(substitute_->text().toStdString(), Settings::Service::SubstituteName);
    if (const auto retries = kRetryCounts.Read(retries_->text().toStdString()))
        SetSettingInt(*retries, Settings::Service::OutgoingRetryCount);
}
