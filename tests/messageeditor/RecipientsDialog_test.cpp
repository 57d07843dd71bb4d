// The Recipients dialog run by its presenter: lists shown in reverse store order, OK refused
// without a ticked list, the choice handed back top to bottom with the four filter rows.
#include "editors/RecipientPresenter.h"
#include "messageeditor/RecipientMailingListsDlg.h"
#include "utility/runtime/ZqkException.h"

#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

// Keeps the store in memory: the setters overwrite the public fields that the getters read, so a
// test can compare those fields once the dialog has closed. Without a setter call they keep their
// starting values.
class RecordingModel : public IRecipientModel {
public:
    Names GetMailingLists() override { return {"News", "Sales", "Staff"}; }
    Names GetSelectedMailingLists() override { return selected; }
    void SetSelectedMailingLists(const Names& names) override { selected = names; }
    std::vector<FilterRow> GetFilters() override { return filters; }
    void SetFilters(const std::vector<FilterRow>& rows) override { filters = rows; }
    Names GetFilterFields() override { return {kNoFilterField, "Email", "City"}; }
    Names GetFilterOperators() override { return {"equal to", "contains"}; }

    Names selected{"News"};
    // One row more than the dialog has places for: after OK the model holds four rows, and the
    // fifth, "City contains fifth", is gone.
    std::vector<FilterRow> filters{{"Email", "contains", "a"},
                                   {"City", "equal to", "Graz"},
                                   {"Email", "contains", "b"},
                                   {"Email", "contains", "c"},
                                   {"City", "contains", "fifth"}};
};

TEST(RecipientsDialog, OkNeedsATickedListAndHandsBackTheChoiceInShownOrder)
{
    RecordingModel model;
    CRecipientMailingListsDlg dialog;
    RecipientPresenter presenter(dialog, model);
    bool refused = false;
    // Set up before Run, which returns once the dialog is closed: the zero timer fires from the
    // event loop and plays the user. What it notes in `refused` is checked after Run.
    QTimer::singleShot(0, &dialog, [&] {
        auto* lists = Child<QListWidget>(dialog, "mailingLists");
        ASSERT_EQ(lists->count(), 3);
        EXPECT_EQ(lists->item(0)->text(), "Staff");
        EXPECT_EQ(lists->item(2)->checkState(), Qt::Checked) << "News was chosen before";
        EXPECT_EQ(Child<QLineEdit>(dialog, "value4")->text(), "c") << "four of five rows";

        // News was the one ticked list, so OK now has nothing to hand back and must leave the
        // dialog open.
        lists->item(2)->setCheckState(Qt::Unchecked);
        Child<QPushButton>(dialog, "ok")->click();
        refused = dialog.isVisible() && dialog.MessageTip() &&
                  dialog.MessageTip()->Message() == "Select at least one item.";

        // Staff stands above News on the screen, so ticking both must give {Staff, News}, the
        // reverse of the store's order.
        lists->item(0)->setCheckState(Qt::Checked);
        lists->item(2)->setCheckState(Qt::Checked);
        // Clearing the second row must not move the later ones up: it comes back without a field,
        // and "c" is still the fourth.
        Child<QComboBox>(dialog, "field2")->setCurrentText(kNoFilterField);
        Child<QPushButton>(dialog, "ok")->click();
    });
    ASSERT_TRUE(presenter.Run());
    EXPECT_TRUE(refused);
    EXPECT_EQ(model.selected, (Names{"Staff", "News"}));
    ASSERT_EQ(model.filters.size(), 4u);
    EXPECT_EQ(model.filters[1].field, kNoFilterField);
    EXPECT_EQ(model.filters[3], (FilterRow{"Email", "contains", "c"}));

    EXPECT_THROW(dialog.CheckMailingList("Nowhere"), CZqkException);
}

TEST(RecipientsDialog, CancelLeavesTheModelAsItWas)
{
    RecordingModel model;
    const RecordingModel before;
    CRecipientMailingListsDlg dialog;
    RecipientPresenter presenter(dialog, model);
    QTimer::singleShot(0, &dialog, [&] {
        // Ticking Staff makes a real change, so the test would notice if Cancel wrote it to the
        // model.
        Child<QListWidget>(dialog, "mailingLists")->item(0)->setCheckState(Qt::Checked);
        Child<QPushButton>(dialog, "cancel")->click();
    });
    EXPECT_FALSE(presenter.Run());
    EXPECT_EQ(model.selected, before.selected);
    EXPECT_EQ(model.filters, before.filters);
}

} // namespace
