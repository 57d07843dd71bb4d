// "Find Subscriber": the text to look for among a list's subscribers, chosen from the last ten
// queries or typed, and whether only e-mail addresses are searched. Both are remembered in the
// settings when the user chooses Find; Cancel stores nothing.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;

class CFindMemberDialog : public QDialog {
public:
    explicit CFindMemberDialog(QWidget* parent);

    bool IsFullTextSearch() const { return !onlyEmails_; }
    std::string GetQueryText() const { return query_; }

private:
    void OnFind();

    QComboBox* queryBox_;
    QCheckBox* onlyEmailsBox_;
    bool onlyEmails_ = false;
    std::string query_;
};
