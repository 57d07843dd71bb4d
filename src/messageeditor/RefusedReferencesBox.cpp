/*
 * Joins the refused references into lines of the form "reference: reason" and shows them as the
 * details of one warning box, so many refusals still give a single message.
 */
#include "messageeditor/RefusedReferencesBox.h"

#include "utility/runtime/MessageBox.h"

void ShowRefusedReferences(QWidget* parent, const CMimeMessageComposer::RefusedReferences& refused)
{
    if (refused.empty())
        return;
    std::string lines;
    for (const auto& reference : refused)
        lines += reference.reference + ": " + reference.reason + "\n";
    ShowMessageWithDetails(parent, "Some files were left out of the message.",
                           "The page refers to files that were not taken into the message.", lines,
                           MB_ICONWARNING);
}
