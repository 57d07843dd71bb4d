// A dialog that edits one e-mail address as plain text, without checks; the text changes only on
// OK. (A subscriber's "Name Details" dialog is in controls/NameDetailsDialog.h.)
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

class CEmailAddressDialog : public QDialog {
public:
    CEmailAddressDialog(const std::string& address, QWidget* parent = nullptr);
    // The edited text after OK, the initial one otherwise.
    std::string Address() const { return address_; }

private:
    std::string address_;
    QLineEdit* edit_;
};
