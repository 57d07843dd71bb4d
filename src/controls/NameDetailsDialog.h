// "Name Details": a subscriber's first, middle and last names as three plain texts, without
// checks, shown as ShowStoredText shows them. The caller's texts change only on OK, and only
// those the person changed.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

class CNameDetailsDialog : public QDialog {
public:
    CNameDetailsDialog(std::string& first, std::string& middle, std::string& last,
                       QWidget* parent = nullptr);

private:
    void OnOk();

    std::string& first_;
    std::string& middle_;
    std::string& last_;
    QLineEdit* firstEdit_;
    QLineEdit* middleEdit_;
    QLineEdit* lastEdit_;
};
