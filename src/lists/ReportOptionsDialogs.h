// "Report Options": what a list's action report includes, asked before the report is written.
// One dialog for the messages sent to the list's members, one for subscriptions and removals.
// Both remember their choices in the configuration file and, on "Generate", set the report's
// three filters; Cancel changes nothing. An e-mail filter that is not a valid regular expression
// (with regular expressions on) is refused at the filter box.
#pragma once

#include "controls/DialogExt.h"
#include "datalayer/ActionReportFilters.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

inline constexpr int kMessageEventsReportDialogId = 299;
inline constexpr int kOptInOutEventsReportDialogId = 300;

// The e-mail filter part both dialogs share, with their buttons.
class ReportOptionsDialogBase : public CDialogExt {
protected:
    ReportOptionsDialogBase(DataLayer::IActionReportFilters& report, const char* filterCaption,
                            const char* filterLabel, QWidget* parent);

    // Lays out the dialog: the heading, the dialog's own boxes, then the filter and the buttons.
    void Arrange(int dialogId, const char* heading, std::initializer_list<QCheckBox*> boxes);
    void FillFilter(bool on, const std::string& text, bool regex);
    void Validate(int& id, std::string& message) override;
    // The e-mail filter as the boxes say: empty unless filtering is on.
    void ApplyEmailFilter();
    void UpdateFilterEnabling();

    DataLayer::IActionReportFilters& report_;
    QCheckBox* filter_;
    QLabel* filterLabel_;
    QLineEdit* filterText_;
    QCheckBox* regex_;
};

class CMessageEventsReportDialog : public ReportOptionsDialogBase {
public:
    // Without follow-ups (an autoresponder) the follow-up box is hidden and stored unticked.
    CMessageEventsReportDialog(DataLayer::IActionReportFilters& report, bool hasFollowUps,
                               QWidget* parent = nullptr);

    void accept() override;

private:
    QCheckBox* all_;
    QCheckBox* replies_;
    QCheckBox* followUps_;
};

class COptInOutEventsReportDialog : public ReportOptionsDialogBase {
public:
    COptInOutEventsReportDialog(DataLayer::IActionReportFilters& report,
                                QWidget* parent = nullptr);

    void accept() override;

private:
    QCheckBox* optIns_;
    QCheckBox* optOuts_;
    QCheckBox* added_;
    QCheckBox* removed_;
};
