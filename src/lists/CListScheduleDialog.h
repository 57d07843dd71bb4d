// "Schedule": when a mailing list or autoresponder takes part in mail processing: always, or on
// chosen weekdays, optionally only between two times of the day. The dialog does not check the
// times; the engine reads them. Disabled controls keep their values and are read on OK too.
#pragma once

#include "editors/ListGeneralEditor.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CListScheduleDialog : public QDialog {
public:
    // `values` is not owned; OK writes what the controls show into it.
    CListScheduleDialog(ListScheduleValues* values, QWidget* parent = nullptr);

private:
    void UpdateEnabling();
    void OnOk();

    ListScheduleValues* values_;
    QRadioButton* always_;
    QRadioButton* certainTimes_;
    QCheckBox* between_;
    QLineEdit* from_;
    QLineEdit* to_;
    QLabel* and_;
    QLabel* daysLabel_;
    std::array<QCheckBox*, 7> days_{}; // Monday first, as the bits
};
