// The Custom Fields page over a real list: fields added through the dialog are stored in order,
// a reserved name is refused there, and deletions ask only for more than one field.
#include "ListPageFixture.h"

#include "../controls/WidgetTesting.h"

#include "controls/ReportCtrl.h"
#include "lists/CListCustomFieldsProp.h"
#include "utility/runtime/MessageBox.h"

#include <QLineEdit>
#include <QPushButton>

using namespace DataLayer;

namespace {

class CustomFieldsPageTest : public ListPageFixture {
protected:
    // Loads through a CCustomFieldsInMem of its own, so the result is what Commit stored and not
    // what the page still holds in memory.
    std::vector<std::string> StoredNames(const CMailingList& list)
    {
        CCustomFieldsInMem fields(list);
        fields.Load();
        std::vector<std::string> names;
        for (const CCustomFieldInMem& field : fields.GetFields())
            names.push_back(field.name);
        return names;
    }

    // Adds a field through the page's dialog, typing the names in turn until one is taken.
    static void AddThroughDialog(CListCustomFieldsProp& page, std::vector<std::string> typed,
                                 int& refusals)
    {
        // Registered before Add, which opens the dialog the handler works on. The names are copied
        // into the handler, while refusals is the caller's counter, so it adds up over several
        // calls.
        WhenDialogShows("customFieldDialog", [typed, &refusals](QDialog& dialog) {
            for (const std::string& name : typed) {
                Child<QLineEdit>(dialog, "name")->setText(QString::fromStdString(name));
                Child<QPushButton>(dialog, "ok")->click();
                // A dialog still visible after OK has refused the name, and the next name replaces
                // it in the same dialog.
                if (dialog.isVisible())
                    ++refusals;
            }
        });
        page.Add();
    }
};

TEST_F(CustomFieldsPageTest, AddedFieldsAreStoredInOrderAndReservedNamesRefused)
{
    const CMailingList list = NewList("fields");
    CListCustomFieldsProp page(list, false);
    page.EnsureBuilt();
    int refusals = 0;
    AddThroughDialog(page, {"email", "Subject", "Zeta"}, refusals);
    AddThroughDialog(page, {"Alpha"}, refusals);
    AddThroughDialog(page, {"zeta", "Middle"}, refusals);
    // "email" and "Subject" are reserved, and "zeta" differs from the earlier "Zeta" only in
    // letter case: 2 + 0 + 1 refusals.
    EXPECT_EQ(refusals, 3);
    EXPECT_TRUE(page.IsModified());
    page.Commit();
    EXPECT_FALSE(page.IsModified());
    // The order is that of adding, not the alphabet, which would put "Alpha" first.
    EXPECT_EQ(StoredNames(list), (std::vector<std::string>{"Zeta", "Alpha", "Middle"}));
}

TEST_F(CustomFieldsPageTest, DeletingAsksOnlyForMoreThanOneAndRemovingAllEmptiesTheStore)
{
    // The three fields are saved before the page is built, so the page starts from stored data and
    // counts as unmodified.
    const CMailingList list = NewList("fields");
    {
        CCustomFieldsInMem fields(list);
        fields.GetFields() = {{"A", "1", 0}, {"B", "2", 0}, {"C", "3", 1}};
        fields.Save();
    }
    CListCustomFieldsProp page(list, false);
    page.EnsureBuilt();
    EXPECT_FALSE(page.IsModified());
    auto* grid = Child<CReportCtrl>(page, "customFields");
    grid->SelectRow(1);
    page.Delete();
    EXPECT_TRUE(MessageBoxScript::asked.empty());
    EXPECT_EQ(grid->GetSelectedRowIndexes(), std::vector<int>{1}); // "C" follows in its place

    grid->SelectAll();
    MessageBoxScript::answers = {IDNO};
    page.Delete();
    // One question in total: the earlier deletion of a single row added none, and answering No to
    // this one leaves both rows in the grid.
    EXPECT_EQ(MessageBoxScript::asked.size(), 1u);
    EXPECT_EQ(grid->RowCount(), 2);
    MessageBoxScript::answers = {IDYES};
    page.Delete();
    EXPECT_EQ(grid->RowCount(), 0);
    EXPECT_FALSE(Child<QPushButton>(page, "delete")->isEnabled());
    page.Commit();
    // Committing an empty grid has to clear the stored fields as well, not skip the write.
    EXPECT_TRUE(StoredNames(list).empty());
}

TEST_F(CustomFieldsPageTest, ANewListsPageIsModifiedFromTheStart)
{
    // The flag true marks the list as new, so the page has something to commit before anything is
    // edited; Commit ends that state.
    CListCustomFieldsProp page(NewList("fresh"), true);
    page.EnsureBuilt();
    EXPECT_TRUE(page.IsModified());
    page.Commit();
    EXPECT_FALSE(page.IsModified());
}

} // namespace
