/*
 * Offers the sort orders as radio buttons built from one table and turns the chosen one into the
 * report's sort key. The setting remembers the option's position in the table, while the caller
 * receives the key stored there, and the two numbers differ.
 */
#include "lists/MemberReportDialog.h"

#include "controls/DialogHelp.h"
#include "controls/OkCancelButtons.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QRadioButton>
#include <QVBoxLayout>

// The dialog's template id, which names its help topic.
constexpr int kMemberReportDialogId = 303;

namespace {

struct SortOption {
    const char* text;
    const char* name;
    unsigned sortKey;
};

// The position is what the setting stores, so reordering rows changes the meaning of a remembered
// choice. The constructor reads a row for each element of options_, so the table needs at least as
// many rows as that array.
constexpr SortOption kOptions[] = {{"By the &email address", "byEmail", 1},
                                   {"By the full &name", "byName", 2},
                                   {"By the next &follow-up", "byNextFollowUp", 4},
                                   {"By the &last follow-up", "byLastFollowUp", 3},
                                   {"No sorting", "noSorting", 0}};

} // namespace

// Position 2, the next follow-up, gives key 4, and position 4, no sorting, gives key 0. For a
// position outside the table `sortKey` is untouched.
bool CMemberReportDialog::SortKeyOfOption(int option, unsigned& sortKey)
{
    if (option < 0 || option >= int(std::size(kOptions)))
        return false;
    sortKey = kOptions[option].sortKey;
    return true;
}

CMemberReportDialog::CMemberReportDialog(unsigned& sortKey, QWidget* parent)
    : QDialog(parent), sortKey_(sortKey)
{
    SetDialogHelp(this, kMemberReportDialogId);
    setWindowTitle("Subscriber Report");
    setObjectName("memberReportDialog");
    auto* layout = new QVBoxLayout(this);
    for (std::size_t index = 0; index < options_.size(); ++index) {
        options_[index] = new QRadioButton(kOptions[index].text, this);
        options_[index]->setObjectName(kOptions[index].name);
        layout->addWidget(options_[index]);
    }
    const int chosen = GetSettingInt(Settings::MemberStats::SortOrder);
    // A stored value outside the range leaves all buttons unmarked instead of indexing past the
    // array.
    if (chosen >= 0 && chosen < int(options_.size()))
        options_[std::size_t(chosen)]->setChecked(true);
    layout->addWidget(MakeOkCancelButtons(this, [this] { OnOk(); }));
}

void CMemberReportDialog::OnOk()
{
    int chosen = -1;
    for (std::size_t index = 0; index < options_.size(); ++index)
        if (options_[index]->isChecked())
            chosen = int(index);
    // With no button marked, `chosen` is still -1: the caller's key and the setting both stay as
    // they were, yet the dialog is accepted.
    if (SortKeyOfOption(chosen, sortKey_))
        SetSettingInt(chosen, Settings::MemberStats::SortOrder);
    accept();
}
