// The question whether a subscriber being added replaces the list's subscriber of the same
// address, with "Yes to All" and "No to All" holding for the rest of one command.
#pragma once

#include "editors/MembersEditor.h"

#include <functional>
#include <string>

class QWidget;

inline constexpr int replaceYesToAllId = 1060;
inline constexpr int replaceNoToAllId = 1059;

// (existing e-mail, existing name, new e-mail, new name, owner) → IDYES, IDNO,
// replaceYesToAllId, replaceNoToAllId, or IDCANCEL when closed.
using AskReplaceMemberFunction = std::function<int(const std::string&, const std::string&,
                                                   const std::string&, const std::string&,
                                                   QWidget*)>;

// The application's replace question (the shell's dialog), set once at start-up. Without one a
// plain Yes/No message box asks.
void SetAskReplaceMember(AskReplaceMemberFunction ask);
int AskReplaceMemberQuestion(const std::string& existingEmail, const std::string& existingName,
                             const std::string& newEmail, const std::string& newName,
                             QWidget* owner);

// The answers "to All" of one running command.
struct ReplaceAnswers {
    bool noToAll = false;
    bool yesToAll = false;
};

// Asks with the e-mail addresses and the first and last names of both members. The answers and
// the owner must outlive the confirmation.
MembersEditor::Confirmation MakeReplaceConfirmation(ReplaceAnswers& answers, QWidget* owner);
