/*
 * Turns a dialog id into the wording of one modal entry dialog, runs it with the caller's verifier
 * and separators, and hands its entries back if it is accepted.
 */
#include "app/ListEntryDialogs.h"

#include "controls/DialogHelp.h"
#include "lists/CListEntryDialog.h"

#include <stdexcept>

bool ListEntryDialogs::RunListEntryDialog(int dialogId, QWidget* parent,
                                          const std::string& separators, Verifier& verifier,
                                          std::vector<std::string>& entries)
{
    const bool addresses = dialogId == kEmailAddressesEntryDialogId;
    // Refused before a dialog is built, since the wording below treats whatever is not the address
    // id as banned content.
    if (!addresses && dialogId != kBannedContentEntryDialogId)
        throw std::invalid_argument("No list-entry dialog has the id " + std::to_string(dialogId));
    CListEntryDialog dialog(addresses ? "Email Addresses" : "Banned Content",
                            addresses ? "Enter one or more email addresses (one per line)."
                                      : "Enter banned words/phrases (one per line).",
                            parent, verifier);
    SetDialogHelp(&dialog, dialogId);
    dialog.SetSeparators(separators);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Reached only on acceptance, so a cancel leaves the caller's entries untouched.
    entries = dialog.GetEntries();
    return true;
}
