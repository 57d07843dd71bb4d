// "Forwarded Message Customization": how a rule rewrites the messages it forwards (header
// overrides, signing, conversion, trimming, an added header and footer). Works on the caller's
// copy of the rule, written only on OK; an overridden From or To may not be empty.
#pragma once

#include "controls/DialogExt.h"

#include <string>

namespace DataLayer {
class CRuleInMem;
}
using DataLayer::CRuleInMem;
class QCheckBox;
class QLineEdit;

inline constexpr int kForwardOptionsDialogId = 164;
inline constexpr int kFromOverrideId = 1028;
inline constexpr int kToOverrideId = 1030;

class CForwardOptionsDialog : public CDialogExt {
public:
    CForwardOptionsDialog(CRuleInMem& rule, QWidget* parent = nullptr);

protected:
    void Validate(int& id, std::string& message) override;

private:
    struct Override {
        QCheckBox* box;
        QLineEdit* text;
    };
    // `text` is the override's box: an address box for the address lines.
    // The text box takes at most `limit` characters, as its column holds.
    Override AddOverride(const char* label, const char* name, int textId, QLineEdit* text,
                         int limit);
    QCheckBox* AddCheck(const char* label, const char* name);
    void UpdateEdits();
    void EditMessagePart(bool header);
    void Write();

    CRuleInMem& rule_;
    Override from_, replyTo_, to_, subject_, returnPath_;
    QCheckBox *sign_, *plainText_, *strip_, *wireless_, *addHeader_, *addFooter_;
};
