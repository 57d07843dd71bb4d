/*
 * Checks which row to select after a deletion, first on the plain function RowAfterDeletion and
 * then through the two grid classes. The typed fixture runs the same tests on both grids over a
 * model of six rows, so a difference between them shows up as a failure of one type. The last test
 * covers the text of an empty list.
 */
#include "controls/ReportCtrl.h"

#include "QtTestApplication.h"

#include <QStandardItemModel>

namespace {

struct DeletionCase {
    const char* name;
    std::vector<int> selected;
    int rowCount;
    int expected;
};

TEST(RowAfterDeletion, PicksTheRowFollowingOrPrecedingTheBlock)
{
    // Results are indexes after the deletion. With rows 1 and 3 of 5 deleted, row 4 follows the
    // block and moves up by two, which gives 2. With 4 and 5 of 6 deleted nothing follows, so row
    // 3 before the block is taken.
    const DeletionCase cases[] = {
        {"middle block selects what followed it", {3, 2}, 6, 2},
        {"last two select the one before", {4, 5}, 6, 3},
        {"every row leaves nothing", {0, 1, 2}, 3, -1},
        {"nothing selected", {}, 6, -1},
        {"scattered rows count the whole block", {1, 3}, 5, 2},
        {"first row selects the new first", {0}, 5, 0},
    };
    for (const DeletionCase& c : cases)
        EXPECT_EQ(RowAfterDeletion(c.selected, c.rowCount), c.expected) << c.name;
}

// Both grids, the tree view and the table view, behave alike by row index.
template <typename Grid> class ReportGridTest : public testing::Test {
protected:
    ReportGridTest()
    {
        for (int i = 0; i < 6; ++i)
            model.appendRow({new QStandardItem(QString::number(i)), new QStandardItem("second")});
        grid.setModel(&model);
    }
    // Declared before the grid, so it is destroyed after the view that uses it.
    QStandardItemModel model;
    Grid grid;
};
using Grids = testing::Types<CReportCtrl, CReportTable>;
TYPED_TEST_SUITE(ReportGridTest, Grids);

TYPED_TEST(ReportGridTest, SelectionWorksWithRowIndexes)
{
    auto& grid = this->grid;
    grid.SelectRows({4, 1, 2});
    EXPECT_EQ(grid.GetSelectedRowIndexes(), (std::vector<int>{4, 1, 2}));
    // Row 5 follows the highest selected row, 4, and three rows go: 5 - 3 = 2.
    EXPECT_EQ(grid.GetRowAfterDeletion(), 2);
    EXPECT_TRUE(grid.selectionModel()->isRowSelected(1, QModelIndex())) << "whole rows";

    // Runs of rows, a row twice and rows out of range.
    grid.SelectRows({3, 4, 5, 9, -1, 0, 0, 1});
    // Rows 9 and -1 and the second 0 are dropped; the others keep the order in which they were
    // given.
    EXPECT_EQ(grid.GetSelectedRowIndexes(), (std::vector<int>{3, 4, 5, 0, 1}));

    grid.SelectRow(5);
    EXPECT_EQ(grid.GetSelectedRowIndexes(), std::vector<int>{5});
    EXPECT_EQ(grid.GetFocusedRowIndex(), 5);
    EXPECT_EQ(grid.GetRowAfterDeletion(), 4);

    grid.SelectAll();
    EXPECT_EQ(grid.GetSelectedRowIndexes(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(grid.GetRowAfterDeletion(), -1);
    grid.SelectRows({});
    EXPECT_TRUE(grid.GetSelectedRowIndexes().empty());
}

TYPED_TEST(ReportGridTest, FocusedRowOutsideTheGridKeepsTheCurrentRow)
{
    auto& grid = this->grid;
    grid.SetFocusedRow(3);
    // The nearest indexes outside the valid range of 0 to 5.
    for (int row : {-1, 6}) {
        grid.SetFocusedRow(row);
        EXPECT_EQ(grid.GetFocusedRowIndex(), 3) << row;
    }
}

TYPED_TEST(ReportGridTest, OddRowsAreShadedAndUpdatesResumeAfterTheLock)
{
    auto& grid = this->grid;
    EXPECT_TRUE(grid.alternatingRowColors());
    EXPECT_EQ(grid.palette().color(QPalette::AlternateBase), QColor(245, 245, 245));
    {
        typename TypeParam::UpdateLock lock(grid);
        EXPECT_FALSE(grid.updatesEnabled());
        lock.End();
        EXPECT_TRUE(grid.updatesEnabled());
        grid.setUpdatesEnabled(false); // an ended lock must not enable again
    }
    EXPECT_FALSE(grid.updatesEnabled());
}

TEST(ListCtrlEx, EmptyListSaysItsOwnTextOrTheGeneralOne)
{
    CListCtrlEx list;
    EXPECT_EQ(list.EffectiveEmptyText(), QString("There are no items in this view."));
    list.emptyText = "No addresses.";
    EXPECT_EQ(list.EffectiveEmptyText(), QString("No addresses."));
}

} // namespace
