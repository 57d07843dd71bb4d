// "Subscriber Report": the order of the subscriber report, remembered for the next time (also
// across runs, in MemberStats/SortOrder).
#pragma once

#include <QDialog>

#include <array>

class QRadioButton;

class CMemberReportDialog : public QDialog {
public:
    // `sortKey` receives the report's sort key on OK and is left as it is on Cancel.
    CMemberReportDialog(unsigned& sortKey, QWidget* parent = nullptr);

    // The report's sort key of an option (0 e-mail, 1 name, 2 next follow-up, 3 last follow-up,
    // 4 none); false for an option outside the table.
    static bool SortKeyOfOption(int option, unsigned& sortKey);

private:
    void OnOk();

    unsigned& sortKey_;
    std::array<QRadioButton*, 5> options_{};
};
