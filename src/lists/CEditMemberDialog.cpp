/*
 * Shows one subscriber in a sheet of three pages that share the caller's member editor. On OK the
 * General page is validated first, then the custom fields go into the editor, and the editor saves
 * last.
 */
#include "lists/CEditMemberDialog.h"

#include "lists/MemberPages.h"

CEditMemberDialog::CEditMemberDialog(MemberEditor& editor,
                                     std::function<void(QWidget*)> manageFields, QWidget* parent)
    : CPropertySheetExt("Subscriber", GetStandardButtonCaptions(), parent, 0), editor_(editor)
{
    setObjectName("editMemberDialog");
    general_ = new CMemberGeneralPage(editor, this);
    fields_ = new CMemberFieldsPage(editor, std::move(manageFields), this);
    optIn_ = new CMemberOptInInfoPage(editor, this);
    AddPage(general_);
    AddPage(fields_);
    AddPage(optIn_);
    // Every page exists from the start, so the custom fields are read even when never shown.
    optIn_->EnsureBuilt();
    fields_->EnsureBuilt();
    general_->EnsureBuilt();
}

void CEditMemberDialog::OnCommand(int id)
{
    if (id == kSheetOkId && general_->UpdateAndValidate()) {
        // Must come before Save, or the member would be saved without the custom field values just
        // typed.
        fields_->SaveValuesToEditor();
        editor_.Save();
    }
    CPropertySheetExt::OnCommand(id);
}
