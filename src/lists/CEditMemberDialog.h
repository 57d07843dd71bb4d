// The "Subscriber" sheet over a member editor: General, Custom Fields and Subscription
// Information. OK takes the General page's values and validates them, takes the custom fields,
// and saves the member into the members presenter; a refusal keeps the sheet open with the tip
// at the e-mail field.
#pragma once

#include "controls/PropertySheetExt.h"
#include "editors/MemberEditor.h"

#include <functional>

class CMemberFieldsPage;
class CMemberGeneralPage;
class CMemberOptInInfoPage;

class CEditMemberDialog : public CPropertySheetExt {
public:
    CEditMemberDialog(MemberEditor& editor, std::function<void(QWidget*)> manageFields,
                      QWidget* parent);

protected:
    void OnCommand(int id) override;

private:
    MemberEditor& editor_;
    CMemberGeneralPage* general_;
    CMemberFieldsPage* fields_;
    CMemberOptInInfoPage* optIn_;
};
