// Asks whether a subscriber being added replaces the existing entry with the same address, for
// this one or for all the rest.
#pragma once

#include <QDialog>

#include <string>

inline constexpr int kReplaceMemberDialogId = 161;
inline constexpr int kYesToAll = 1060;
inline constexpr int kNoToAll = 1059;

struct ReplaceMemberNames {
    std::string existingAddress;
    std::string existingName;
    std::string newAddress;
    std::string newName;
};

class CReplaceMemberDialog : public QDialog {
public:
    explicit CReplaceMemberDialog(const ReplaceMemberNames& names, QWidget* parent = nullptr);
    // The id of the button that closed the dialog: IDYES, IDNO, kYesToAll, kNoToAll; IDCANCEL
    // when it was closed otherwise.
    int Answer() const { return answer_; }

private:
    int answer_;
};

int AskReplaceMember(const std::string& existingAddress, const std::string& existingName,
                     const std::string& newAddress, const std::string& newName, QWidget* parent);
