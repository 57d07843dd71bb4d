// "Addresses": edits a list of e-mail addresses, optionally taken as regular expressions. The
// flags come and go through the caller's functions, and only when the user confirms.
#pragma once

#include "controls/ListEditDialog.h"

#include <functional>

inline constexpr int kAddressesDialogId = 152;

struct AddressFlags {
    std::function<bool()> getRegex;
    std::function<void(bool)> setRegex;
    // A second flag the caller keeps with the list: read at start, handed back unchanged.
    std::function<bool()> getSecond;
    std::function<void(bool)> setSecond;
};

class CAddressesDialog : public CListEditDialog {
public:
    // Without flags the regular-expression box is hidden.
    CAddressesDialog(std::vector<std::string>& addresses, QWidget* parent = nullptr);
    CAddressesDialog(std::vector<std::string>& addresses, AddressFlags flags,
                     QWidget* parent = nullptr);

protected:
    QString EntryToAdd() const override;
    void HandBack() override;

private:
    std::vector<std::string>& addresses_;
    AddressFlags flags_;
    bool second_ = false;
};
