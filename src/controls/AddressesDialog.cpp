/*
 * Seeds the base list dialog and its flags from the caller, then HandBack overwrites the caller's
 * vector with the rows and passes the flags on.
 */
#include "controls/AddressesDialog.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

constexpr int kAddressLimit = 128;

} // namespace

CAddressesDialog::CAddressesDialog(std::vector<std::string>& addresses, QWidget* parent)
    : CAddressesDialog(addresses, AddressFlags{}, parent)
{
}

// The vector is kept by reference, so it must outlive the dialog.
CAddressesDialog::CAddressesDialog(std::vector<std::string>& addresses, AddressFlags flags,
                                   QWidget* parent)
    : CListEditDialog(parent, addresses, kAddressLimit,
                      "T&ype one email address at a time and click \"Add\"."),
      addresses_(addresses), flags_(std::move(flags))
{
    setWindowTitle("Addresses");
    AddHelpButton(kAddressesDialogId);
    // A getter without a setter leaves the box hidden and unchecked, since a change could not be
    // returned.
    const bool withRegex = flags_.getRegex && flags_.setRegex;
    ShowRegexBox(withRegex);
    regex_->setChecked(withRegex && flags_.getRegex());
    // With no getter this is false, which a lone setter then receives.
    second_ = flags_.getSecond && flags_.getSecond();
}

QString CAddressesDialog::EntryToAdd() const
{
    return Entry().trimmed();
}

void CAddressesDialog::HandBack()
{
    // Replaced whole, so the vector takes the rows' order.
    addresses_.clear();
    for (const QString& row : Rows())
        addresses_.push_back(row.trimmed().toStdString());
    if (flags_.getRegex && flags_.setRegex)
        flags_.setRegex(regex_->isChecked());
    if (flags_.setSecond)
        flags_.setSecond(second_);
}
