#include "app/ListEntryDialogs.h"

#include "lists/CListEntryDialog.h"

#include <stdexcept>

namespace {

// The page's check, asked by the dialog for every entry.
class PageVerifier : public CListEntryDialog::Verifier {
public:
    explicit PageVerifier(IListEntryDialogs::Verifier& page) : page_(page) {}
    bool Verify(const std::string& entry, std::string& message) override
    {
        return page_.Verify(entry, message);
    }

private:
    IListEntryDialogs::Verifier& page_;
};

} // namespace

bool ListEntryDialogs::RunListEntryDialog(int dialogId, QWidget* parent,
                                          const std::string& separators, Verifier& verifier,
                                          std::vector<std::string>& entries)
{
    const bool addresses = dialogId == kEmailAddressesEntryDialogId;
    if (!addresses && dialogId != kBannedContentEntryDialogId)
        throw std::invalid_argument("No list-entry dialog has the id " + std::to_string(dialogId));
    PageVerifier pageVerifier(verifier);
    CListEntryDialog dialog(addresses ? "Email Addresses" : "Banned Content",
                            addresses ? "Enter one or more email addresses (one per line)."
                                      : "Enter banned words/phrases (one per line).",
                            parent, pageVerifier);
    dialog.SetSeparators(separators);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    entries = dialog.GetEntries();
    return true;
}
