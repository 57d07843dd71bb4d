// The find dialog's remembered queries and box through the real settings file, and the list
// selection of the copy and move commands.
#include "ListPageFixture.h"

#include "lists/CFindMemberDialog.h"
#include "lists/CListSelectionDialog.h"
#include "lists/FindQueryHistory.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "../controls/WidgetTesting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Runs the dialog as the user would: types the query, sets the box, presses the button.
void Find(const std::string& query, bool onlyEmails, const char* button = "ok")
{
    // A new dialog for each call, so whatever a later one shows has passed through the settings
    // and not through a widget's memory.
    CFindMemberDialog dialog(nullptr);
    Child<QComboBox>(dialog, "query")->setCurrentText(QString::fromStdString(query));
    Child<QCheckBox>(dialog, "onlyEmails")->setChecked(onlyEmails);
    Child<QPushButton>(dialog, button)->click();
}

// Opens a dialog just to read its list from top to bottom and, when asked, the box. It presses no
// button, so looking does not change what is remembered.
std::vector<std::string> ShownHistory(bool* onlyEmails = nullptr)
{
    CFindMemberDialog dialog(nullptr);
    auto* box = Child<QComboBox>(dialog, "query");
    std::vector<std::string> entries;
    for (int i = 0; i < box->count(); ++i)
        entries.push_back(box->itemText(i).toStdString());
    if (onlyEmails)
        *onlyEmails = Child<QCheckBox>(dialog, "onlyEmails")->isChecked();
    return entries;
}

TEST(FindMemberDialog, RemembersTenQueriesNewestFirstAndTheBoxOnlyOnFind)
{
    // The settings outlast a single test, so the history is emptied first. The flag starts as true
    // so that the false expected below must come from the dialog.
    SetSettingString("", Settings::FindMember::LastQueries);
    bool onlyEmails = true;
    EXPECT_THAT(ShownHistory(&onlyEmails), IsEmpty());
    EXPECT_FALSE(onlyEmails);

    Find("b", false);
    Find("a", false);
    // Finding "b" again moves it to the front instead of listing it twice, and the box keeps the
    // value of this last search.
    Find("b", true);
    EXPECT_THAT(ShownHistory(&onlyEmails), ElementsAre("b", "a"));
    EXPECT_TRUE(onlyEmails);
    EXPECT_EQ(GetSettingString(Settings::FindMember::LastQueries), "b;a;");

    Find("x;y", false, "cancel");
    EXPECT_TRUE(ShownHistory(&onlyEmails).size() == 2 && onlyEmails) << "Cancel stores nothing";
    Find("x;y", false);
    EXPECT_THAT(ShownHistory(), ElementsAre("x;y", "b", "a"));
    // A semicolon inside a query is doubled and a single one ends the query. So ";;" then ";"
    // reads as the query ";", and "a;;b;" reads as "a;b".
    EXPECT_EQ(ParseQueryHistory(";;;a;;b;"), std::vector<std::string>({";", "a;b"}));

    for (int i = 1; i <= 10; ++i)
        Find("q" + std::to_string(i), false);
    // Ten new queries on top of the three remembered ones make thirteen, so the oldest, "x;y", "b"
    // and "a", fall out.
    EXPECT_THAT(ShownHistory(), ElementsAre("q10", "q9", "q8", "q7", "q6", "q5", "q4", "q3",
                                            "q2", "q1"));
}

class ListSelectionTest : public ListPageFixture {};

TEST_F(ListSelectionTest, OneListFormOffersNoExcludedListAndRefusesAnEmptyChoice)
{
    // With this setting at 0 an autoresponder counts as a list without members, so the exclusion
    // below drops it.
    SetSettingInt(0, Settings::Execution::AutoresponderMembers);
    NewList("First");
    NewList("Second");
    NewList("Third");
    DataLayer::CMailingList responder = NewList("Responder");
    responder.SetIntField(DataLayer::ListColumn::kind, DataLayer::kindAutoresponder);
    DataLayer::CMailingLists& lists = registry_.GetMailingLists();

    CListSelectionDialog dialog(lists, 0, nullptr);
    dialog.Exclude(0);
    dialog.ExcludeListsWithoutMembers();
    dialog.SetPrompt("&Select the mailing list to move subscribers to:");
    dialog.Initialize();
    auto* rows = Child<QListWidget>(dialog, "lists");
    // Four lists less "First", at position 0, and the autoresponder leave two rows, shown in the
    // reverse of the order they were created.
    ASSERT_EQ(rows->count(), 2);
    EXPECT_EQ(rows->item(0)->text(), "Third");
    EXPECT_EQ(rows->item(1)->text(), "Second");
    EXPECT_EQ(rows->item(0)->checkState(), Qt::Unchecked);

    dialog.show();
    Child<QPushButton>(dialog, "ok")->click();
    EXPECT_TRUE(dialog.isVisible()) << "nothing ticked";
    rows->item(0)->setCheckState(Qt::Checked);
    rows->item(1)->setCheckState(Qt::Checked);
    // In this form ticking a second row unticks the first, so one list at most is chosen.
    EXPECT_EQ(rows->item(0)->checkState(), Qt::Unchecked);
    Child<QPushButton>(dialog, "ok")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The selection is a position in the mailing lists, not a row of the dialog: the ticked row is
    // 1, and with lists left out and the order reversed the two numbers need not agree.
    EXPECT_EQ(lists.GetAt(dialog.GetFirstSelection()).GetName(), "Second");

    // With the setting at 1 an autoresponder counts as having members, so all four lists are
    // offered. The form that takes GUIDs opens with those lists already ticked.
    SetSettingInt(1, Settings::Execution::AutoresponderMembers);
    CListSelectionDialog several(lists, std::vector<std::string>{responder.GetGuid()}, nullptr);
    several.ExcludeListsWithoutMembers();
    several.Initialize();
    auto* all = Child<QListWidget>(several, "lists");
    ASSERT_EQ(all->count(), 4);
    EXPECT_EQ(all->item(0)->text(), "Responder");
    EXPECT_EQ(all->item(0)->checkState(), Qt::Checked);
    // Put back to 0, since the settings are shared with the tests that follow.
    SetSettingInt(0, Settings::Execution::AutoresponderMembers);
}

} // namespace
