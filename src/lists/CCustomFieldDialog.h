// "Custom Field": the name, value and HTML flag of one custom field of a list. A name must be
// given, differ (letter case aside) from the list's other fields and from the built-in merge
// variables; it is stored without surrounding blanks.
#pragma once

#include "controls/DialogExt.h"
#include "datalayer/CCustomField.h"

#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

class CCustomFieldDialog : public CDialogExt {
public:
    // `index` is the edited field's position among `names`, -1 for a new field.
    CCustomFieldDialog(std::vector<std::string> names, int index,
                       DataLayer::CCustomFieldInMem& field, QWidget* parent);

protected:
    void Validate(int& id, std::string& message) override;
    void accept() override;

private:
    std::string TrimmedName() const;

    std::vector<std::string> names_;
    int index_;
    DataLayer::CCustomFieldInMem& field_;
    QLineEdit* name_;
    QPlainTextEdit* value_;
    QCheckBox* html_;
};
