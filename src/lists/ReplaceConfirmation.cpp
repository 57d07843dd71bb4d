/*
 * Decides whether a subscriber being added replaces the one already in the list.
 * MakeReplaceConfirmation returns a callback that first looks at the "to All" answers shared by
 * one command and asks only while neither is set. The question goes through
 * AskReplaceMemberQuestion, which calls the installed function, or a plain Yes/No message box when
 * none is installed.
 */
#include "lists/ReplaceConfirmation.h"

#include "utility/address/NameParts.h"
#include "utility/runtime/MessageBox.h"

#include <mutex>

namespace {

std::mutex askMutex; // guards installedAsk
AskReplaceMemberFunction installedAsk;

std::string DisplayName(const MemberRowTexts& texts)
{
    return JoinNameParts(MakeNameParts(texts[1], "", texts[2]));
}

int AskWithMessageBox(const std::string& existingEmail, const std::string& existingName,
                      const std::string& newEmail, const std::string& newName, QWidget* owner)
{
    return ShowMessageWithContent(
        owner,
        "The mailing list contains a subscriber entry with the same email address as the entry "
        "to be added.",
        "Would you like to replace the existing subscriber entry\n" + existingEmail + " " +
            existingName + "\nwith this one?\n" + newEmail + " " + newName,
        MB_YESNO | MB_ICONQUESTION);
}

} // namespace

void SetAskReplaceMember(AskReplaceMemberFunction ask)
{
    std::lock_guard<std::mutex> lock(askMutex);
    installedAsk = std::move(ask);
}

int AskReplaceMemberQuestion(const std::string& existingEmail, const std::string& existingName,
                             const std::string& newEmail, const std::string& newName,
                             QWidget* owner)
{
    AskReplaceMemberFunction ask;
    {
        // The function is copied under the lock and called after its release, so an open question
        // does not block SetAskReplaceMember, and a function that calls back into it does not
        // deadlock on the mutex.
        std::lock_guard<std::mutex> lock(askMutex);
        ask = installedAsk;
    }
    if (!ask)
        ask = AskWithMessageBox;
    return ask(existingEmail, existingName, newEmail, newName, owner);
}

MembersEditor::Confirmation MakeReplaceConfirmation(ReplaceAnswers& answers, QWidget* owner)
{
    return [&answers, owner](const MemberRowTexts& existing, const MemberRowTexts& added) {
        if (answers.noToAll)
            return false;
        if (answers.yesToAll)
            return true;
        switch (AskReplaceMemberQuestion(existing[0], DisplayName(existing), added[0],
                                         DisplayName(added), owner)) {
        case IDYES:
            return true;
        case replaceYesToAllId:
            // Written through the reference, so later calls over the same answers return without
            // asking.
            answers.yesToAll = true;
            return true;
        case replaceNoToAllId:
            answers.noToAll = true;
            return false;
        // IDNO, and IDCANCEL from a closed question, keep the existing entry for this row only;
        // the next duplicate asks again.
        default:
            return false;
        }
    };
}
