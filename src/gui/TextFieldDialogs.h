// Two dialogs that edit plain texts without checks: one e-mail address, and a subscriber's
// first, middle and last names. The texts change only on OK.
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

struct PersonName {
    std::string first;
    std::string middle;
    std::string last;
};

class CNameDetailsDialog : public QDialog {
public:
    CNameDetailsDialog(PersonName& name, QWidget* parent = nullptr);

private:
    PersonName& name_;
    QLineEdit* first_;
    QLineEdit* middle_;
    QLineEdit* last_;
};
