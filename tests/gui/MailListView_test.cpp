// The list of mailing lists over a real LISTS.CST with its built-in rules: creating, cloning and
// deleting lists (their members outside the hold of the lists) with a scripted property sheet in
// place of the real one.
#include "applydaemon/BuiltInRules.h"
#include "datalayer/BuiltInRuleSets.h"
#include "datalayer/CMailingList.h"
#include "engine/TemplateRepository.h"
#include "gui/mainframe/CMailListView.h"
#include "gui/mainframe/MainFrameCommands.h"
#include "memberdaemon/MemberRecord.h"
#include "support/SqliteStatementWatch.h"
#include "support/TestSupport.h"
#include "utility/runtime/MessageBox.h"

#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

using namespace DataLayer;

namespace {

// Widgets need a living QApplication, so one is made before the first test and destroyed after the
// last, while main is still running and not during the destruction of statics.
class QtEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        application_ = std::make_unique<QApplication>(argc_, argv_);
        // Installed once for the whole run and before any list is created; the test for new lists
        // expects a confirmed list to have rules.
        ApplyDaemon::InstallBuiltInRuleSets();
    }
    void TearDown() override { application_.reset(); }

private:
    // QApplication keeps a reference to argc and uses argv for as long as it lives. Both are
    // therefore members declared before application_, and the name is a writable array because
    // argv takes char*.
    int argc_ = 1;
    char name_[16] = "pursuivo-test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new QtEnvironment);

// The message box hook is a plain function pointer and can carry no state, so the answer and the
// last question are kept here. Nothing resets them between tests: a test that depends on the
// answer sets it first.
int boxAnswer = IDYES;
std::string lastQuestion;
unsigned lastFlags = 0;
int AnswerBox(MessageBoxRequest& request)
{
    lastQuestion = request.mainInstruction;
    lastFlags = request.flags;
    return boxAnswer;
}

// Answers the list sheet as the test says and remembers what it was asked.
class ScriptedSheets : public IListSheets {
public:
    // Notes the record index and whether the list is new, then reports the sheet as confirmed or
    // cancelled according to answer. The list itself is left untouched.
    bool EditList(int listIndex, int, bool isNew, QWidget*) override
    {
        calls.push_back({listIndex, isNew});
        return answer;
    }
    bool answer = true;
    std::vector<std::pair<int, bool>> calls;
};

// Gives each test its own empty list store and routes message boxes to AnswerBox, so no box waits
// for a user. TearDown takes the hook out again.
class MailListViewTest : public testing::Test {
protected:
    void SetUp() override { SetMessageBoxHook(&AnswerBox); }
    void TearDown() override { SetMessageBoxHook(nullptr); }

    // Creates the list in the store directly, without the view or its sheet. The result is a
    // record index, which is not the same as the row the view shows it in.
    int AddList(const std::string& name, int kind)
    {
        const int index = DataLayer::CreateMailingList(lists_, kind);
        lists_.GetAt(index).SetName(name);
        return index;
    }
    // Clears first, so that afterwards exactly the given rows are selected. These are model rows;
    // a record index has to go through RowOfRecord before it is passed in.
    void Select(CMailListView& view, std::initializer_list<int> rows)
    {
        view.Selection()->clearSelection();
        for (int row : rows)
            view.Selection()->select(view.Model().index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Both stores keep their files in folder_, and lists_ is given a pointer to templates_, hence
    // this order of construction and its reverse at the end. sheets_ is shared with the views, so
    // a test can still script it and read its calls.
    std::filesystem::path folder_ = testsupport::MakeScratchFolder("lists");
    TemplateRepository templates_{folder_ / "messages.db3"};
    CMailingLists lists_{folder_ / "LISTS.CST", false, &templates_, nullptr};
    std::shared_ptr<ScriptedSheets> sheets_ = std::make_shared<ScriptedSheets>();
};

// Runs the cancelled and the confirmed sheet against the same store, so the second pass also shows
// that a cancelled list does not disturb the next one.
TEST_F(MailListViewTest, NewListStaysOnlyWhenTheSheetIsConfirmed)
{
    CMailListView view(lists_, sheets_, nullptr);
    for (bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed);
        sheets_->answer = confirmed;
        view.NewList(kindMailingList);
        // The count includes deleted records, so the list just made is the last one even when its
        // sheet was cancelled.
        const int record = lists_.GetCount() - 1;
        ASSERT_EQ(sheets_->calls.back(), std::make_pair(record, true));
        const CMailingList list = lists_.GetAt(record);
        EXPECT_EQ(list.IsDeleted(), !confirmed);
        EXPECT_EQ(view.Model().RowOfRecord(record) >= 0, confirmed);
        // A cancelled list is never marked ready and is left without rules; a confirmed one has
        // both.
        EXPECT_EQ(list.GetIntField(ListColumn::ready), confirmed ? 1 : 0);
        EXPECT_EQ(list.GetRules().GetCount() > 0, confirmed);
    }
    // Of the two passes only the confirmed one left a row behind.
    EXPECT_EQ(view.Model().rowCount(), 1);
}

// For a mailing list the answer decides whether members are copied: No gives 0, Yes gives 2. For
// an autoresponder a No changes nothing and the copy still has both members.
TEST_F(MailListViewTest, CloneOfAnAutoresponderKeepsItsMembersEvenOnNo)
{
    struct Case {
        int kind;
        int answer;
        int members;
    };
    for (const Case& c : {Case{kindAutoresponder, IDNO, 2}, Case{kindMailingList, IDNO, 0},
                          Case{kindMailingList, IDYES, 2}}) {
        // Kind and answer go into one number, since two of the cases share the kind and differ
        // only in the answer.
        SCOPED_TRACE(c.kind * 10 + c.answer);
        const int source = AddList("source", c.kind);
        for (const char* email : {"ann@example.org", "bob@example.org"}) {
            MemberDaemon::MemberRecord member;
            member.SetEmail(email);
            lists_.GetAt(source).GetMembers().Insert(member);
        }
        // Lists from the earlier cases are still in the store, so each case builds a fresh view
        // and finds its source by record and not by a fixed row.
        CMailListView view(lists_, sheets_, nullptr);
        Select(view, {view.Model().RowOfRecord(source)});
        boxAnswer = c.answer;
        view.CloneSelected();
        // The copy is appended, so it is the last record. It takes over the name unchanged, which
        // is why the record index and not the name tells it from its source.
        const int copy = lists_.GetCount() - 1;
        EXPECT_EQ(lists_.GetAt(copy).GetMembers().Count(), c.members);
        EXPECT_EQ(lists_.GetAt(copy).GetName(), "source");
        EXPECT_GE(view.Model().RowOfRecord(copy), 0);
    }
}

// Each removal moves the rows below it up. Had row 0 gone first, the lists at rows 2 and 4 would
// stand at 1 and 3, and the remaining row numbers would hit the wrong lists; from the bottom up
// they stay right.
TEST_F(MailListViewTest, DeletingRowsRemovesThemHighestFirstAndLeavesOtherLists)
{
    for (const char* name : {"a", "b", "c", "d", "e"})
        AddList(name, kindMailingList);
    CMailListView view(lists_, sheets_, nullptr);
    std::vector<int> removedRows;
    // Notes the first row of each removal in the order the signals come, so the expected 4, 2, 0
    // also means three separate removals.
    QObject::connect(&view.Model(), &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int) { removedRows.push_back(first); });
    // Rows stand newest first: rows 0, 2 and 4 are records 4, 2 and 0.
    Select(view, {0, 2, 4});
    boxAnswer = IDYES;
    view.DeleteSelected();
    EXPECT_EQ(removedRows, (std::vector<int>{4, 2, 0}));
    // Rows 4, 2 and 0 were records 0, 2 and 4, so the even records must be deleted and 1 and 3
    // still there.
    for (int record = 0; record < 5; ++record)
        EXPECT_EQ(lists_.GetAt(record).IsDeleted(), record % 2 == 0) << record;
    EXPECT_EQ(view.Model().rowCount(), 2);
    EXPECT_EQ(lastQuestion, "Delete the 3 selected lists and their 0 member(s)?");
}

// With a single list selected the question quotes its name and not a number of lists; the member
// count comes from the list's own members.
TEST_F(MailListViewTest, DeleteQuestionNamesTheListAndItsMembers)
{
    const int record = AddList("news", kindMailingList);
    for (const char* email : {"ann@example.org", "bob@example.org"}) {
        MemberDaemon::MemberRecord member;
        member.SetEmail(email);
        lists_.GetAt(record).GetMembers().Insert(member);
    }
    CMailListView view(lists_, sheets_, nullptr);
    Select(view, {view.Model().RowOfRecord(record)});
    boxAnswer = IDNO;
    view.DeleteSelected();
    EXPECT_EQ(lastQuestion, "Delete \"news\" and its 2 member(s)?");
    // Takes the default button from the flags the view passed, independent of the scripted answer:
    // pressing Enter without reading must not delete anything.
    EXPECT_EQ(DefaultMessageBoxAnswer(lastFlags), IDNO) << "Enter keeps the list";
    EXPECT_FALSE(lists_.GetAt(record).IsDeleted());
}

// Every "DELETE FROM members" that ends on a connection opened while this lives: the rows it
// removed, and whether another thread could take the hold of the lists meanwhile.
class MemberDeletes {
public:
    explicit MemberDeletes(CMailingLists& lists) : lists_(lists) {}
    std::vector<std::pair<int, bool>> Seen()
    {
        // Statements may end on another thread than the one that reads the results, so the caller
        // gets a copy made under the lock.
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    void OnEnded(sqlite3_stmt& statement)
    {
        // Other statements on the watched connections end here too and are passed over.
        if (std::string_view(sqlite3_sql(&statement)).find("DELETE FROM members") ==
            std::string_view::npos)
            return;
        // SQLite reports the changes of the connection's latest finished write, so the number has
        // to be read now, before another statement replaces it.
        const int removed = sqlite3_changes(sqlite3_db_handle(&statement));
        bool listsFree = false;
        // The attempt needs a thread of its own: a thread that already holds the mutex cannot find
        // out by try_lock whether others could get it. The join follows at once, so listsFree is
        // settled before it is read and the local outlives the thread.
        std::thread([&listsFree, this] {
            listsFree = lists_.GetMutex().try_lock();
            if (listsFree)
                lists_.GetMutex().unlock();
        }).join();
        // Taken only after the attempt on the lists' mutex has ended, so the two locks are never
        // held together here.
        std::lock_guard lock(mutex_);
        seen_.emplace_back(removed, listsFree);
    }

    CMailingLists& lists_;
    std::mutex mutex_;
    std::vector<std::pair<int, bool>> seen_;
    // Declared last, so the callback starts when mutex_ and seen_ exist and is gone before they
    // are destroyed.
    testsupport::SqliteStatementWatch watch_{
        testsupport::SqliteStatementWatch::When::ended,
        [this](sqlite3_stmt& statement) { OnEnded(statement); }};
};

// The list view paints the lists' names under the hold of the lists: the members of a deleted
// list, thousands of rows, go while another thread can take it.
TEST_F(MailListViewTest, ADeletedListsMembersGoWhileTheListsCanBeRead)
{
    const int record = AddList("large", kindMailingList);
    std::vector<MemberDaemon::MemberRecordPointer> members;
    // Addresses m0 to m49 give fifty distinct members, a number that is easy to recognise among
    // the noted deletions.
    for (int i = 0; i < 50; ++i) {
        members.push_back(std::make_shared<MemberDaemon::MemberRecord>());
        members.back()->SetEmail("m" + std::to_string(i) + "@example.org");
    }
    lists_.GetAt(record).GetMembers().InsertMany(members, {});
    // In place before the deletion starts, because connections opened earlier are not watched.
    MemberDeletes deletes(lists_);
    CMailListView view(lists_, sheets_, nullptr);
    Select(view, {view.Model().RowOfRecord(record)});
    boxAnswer = IDYES;
    view.DeleteSelected();
    EXPECT_TRUE(lists_.GetAt(record).IsDeleted());
    EXPECT_EQ(lists_.GetAt(record).GetMembers().Count(), 0);
    const std::vector<std::pair<int, bool>> seen = deletes.Seen();
    // One statement must have removed all 50 rows while the lists' mutex was free. Other deletions
    // may be noted as well; they do not affect the result.
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::make_pair(50, true)), seen.end())
        << "the members went under the hold of the lists";
}

// Reads the first column from top to bottom, the order in which the user sees the lists.
std::vector<std::string> RowNames(CMailListView& view)
{
    std::vector<std::string> names;
    for (int row = 0; row < view.Model().rowCount(); ++row)
        names.push_back(view.Model().index(row, 0).data().toString().toStdString());
    return names;
}

// The names are added as b, c, a so that newest first, ascending and descending give three
// different orders and none can pass for another.
TEST_F(MailListViewTest, HeaderClicksToggleTheDirectionAndSortingOffKeepsTheRows)
{
    for (const char* name : {"b", "c", "a"})
        AddList(name, kindMailingList);
    // Written before the view is built, so that it starts unsorted whatever an earlier test left
    // in the settings.
    SetSettingInt(0, Settings::Layout::SortBy);
    CMailListView view(lists_, sheets_, nullptr);
    using Texts = std::vector<std::string>;
    EXPECT_EQ(RowNames(view), (Texts{"a", "c", "b"})) << "newest record first";
    view.OnHeaderClicked(0);
    EXPECT_EQ(RowNames(view), (Texts{"a", "b", "c"}));
    // A second click on the same column turns the direction round.
    view.OnHeaderClicked(0);
    EXPECT_EQ(RowNames(view), (Texts{"c", "b", "a"}));
    // Switching the sorting off must not bring back the order by record, which would read a, c, b;
    // the rows stay as the last click left them.
    view.SortBy(MailingListModel::SortByName, false);
    EXPECT_EQ(view.Model().GetSortKey(), MailingListModel::SortNone);
    EXPECT_EQ(RowNames(view), (Texts{"c", "b", "a"})) << "sorting off leaves the rows";
    view.SortBy(MailingListModel::SortByName, true);
    // A dropped icon has a place chosen by the user, so the sort that was just switched on has to
    // end.
    view.OnIconDropped();
    EXPECT_EQ(view.Model().GetSortKey(), MailingListModel::SortNone) << "a drop unsorts";
}

// Two passes differ only in the last row: once all three icons have a saved place, once row 2
// lacks its x. One gap is enough to give up the saved places of all rows.
TEST_F(MailListViewTest, IconPositionsRestoreOnlyWhenEveryRowHasOne)
{
    for (const char* name : {"a", "b", "c"})
        AddList(name, kindMailingList);
    SetSettingInt(0, Settings::Layout::AutoArrange);
    SetSettingInt(CMailListView::LargeIcons, Settings::Layout::View);
    // The descriptors point into the two name strings, which therefore have to be named locals
    // that live until the settings are written.
    auto save = [](int row, int x, int y) {
        const std::string xName = "IconX" + std::to_string(row);
        const std::string yName = "IconY" + std::to_string(row);
        SetSettingInt(x, SettingDescriptor{"Layout", xName.c_str(), "", -32000, false});
        SetSettingInt(y, SettingDescriptor{"Layout", yName.c_str(), "", -32000, false});
    };
    for (bool complete : {true, false}) {
        SCOPED_TRACE(complete);
        save(0, 300, 40);
        save(1, 20, 200);
        // The incomplete pass stores the descriptor's own default as x, the same value that a row
        // without a saved place would give.
        save(2, complete ? 150 : -32000, 120);
        CMailListView view(lists_, sheets_, nullptr);
        view.resize(500, 400);
        view.RestoreLayout();
        view.show();
        // Painting and one turn of the event loop let the view finish its layout before the
        // position is read.
        view.IconView()->viewport()->repaint();
        QApplication::processEvents();
        const QPoint first = view.IconView()->visualRect(view.Model().index(0, 0)).topLeft();
        // Row 0 has a saved place in both passes. It may stand at 300,40 only in the complete one;
        // otherwise the gap in row 2 moves it too.
        EXPECT_EQ(first == QPoint(300, 40), complete)
            << "arranged from the top otherwise: " << first.x() << "," << first.y();
    }
}

// A press on a row and a move past the drag distance, as the mouse does it; the drag that starts
// is left behind as the view's child until the next turn of the event loop.
QDrag* DragFirstRow(QAbstractItemView& view, QPoint& grab)
{
    const QRect item = view.visualRect(view.model()->index(0, 0));
    // Measured from the item's top left corner, as a drag's hot spot is measured in its picture,
    // so the caller can compare the two.
    grab = item.center() - item.topLeft();
    const QPoint start = item.center();
    // Four times the drag distance, well past the threshold below which a move still counts as
    // part of a click.
    const QPoint away = start + QPoint(QApplication::startDragDistance() * 4, 0);
    QWidget* area = view.viewport();
    QMouseEvent press(QEvent::MouseButtonPress, start, area->mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &press);
    // The first move makes the view ready to drag, the next one starts the drag.
    for (int step = 0; step < 2; ++step) {
        // A move has no button of its own, but the left one is reported as held; without it the
        // view would not take the move for a drag.
        QMouseEvent move(QEvent::MouseMove, away, area->mapToGlobal(away), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &move);
    }
    // Null when the view started no drag, which is the expected result in the modes without
    // dragging.
    return view.findChild<QDrag*>();
}

TEST_F(MailListViewTest, IconsDragWithTheirPictureAndOnlyInTheIconModes)
{
    AddList("a", kindMailingList);
    SetSettingInt(0, Settings::Layout::AutoArrange);
    for (auto [mode, drags] : {std::pair{CMailListView::LargeIcons, true},
                               {CMailListView::SmallIcons, true},
                               {CMailListView::ListMode, false},
                               {CMailListView::Details, false}}) {
        SCOPED_TRACE(mode);
        SetSettingInt(mode, Settings::Layout::View);
        CMailListView view(lists_, sheets_, nullptr);
        view.resize(400, 300);
        view.RestoreLayout();
        view.show();
        QApplication::processEvents();
        // Details is shown by the tree view, the three other modes by the icon view. The cast
        // gives both branches a common type.
        QAbstractItemView& shown = mode == CMailListView::Details
                                       ? static_cast<QAbstractItemView&>(*view.DetailsView())
                                       : *view.IconView();
        QPoint grab;
        QDrag* drag = DragFirstRow(shown, grab);
        ASSERT_EQ(drag != nullptr, drags);
        // Without a drag there is no picture to check, so the list and details modes end here.
        if (!drag)
            continue;
        // The row's picture follows the mouse, held where the mouse took it.
        EXPECT_FALSE(drag->pixmap().isNull());
        // Allows two pixels in all over both axes for rounding between the item's rectangle and
        // its picture.
        EXPECT_LE((drag->hotSpot() - grab).manhattanLength(), 2)
            << drag->hotSpot().x() << "," << drag->hotSpot().y();
    }
}

// As in any list view, the keys start at the first list: with nothing selected, Edit (Enter,
// Alt+E) opens the current row; once rows are selected, the selection decides.
TEST_F(MailListViewTest, EditOpensTheFirstListWithNothingSelectedAndTheSelectionOnceThereIsOne)
{
    AddList("a", kindMailingList);
    AddList("b", kindMailingList);
    CMailListView view(lists_, sheets_, nullptr);
    EXPECT_TRUE(view.SelectedRows().empty());
    // The first row is current without being selected, and that alone makes Edit available.
    EXPECT_EQ(view.Selection()->currentIndex().row(), 0);
    ASSERT_TRUE(view.IsCommandEnabled(MainFrameCommand::Edit));
    view.EditSelected();
    ASSERT_EQ(sheets_->calls.size(), 1u);
    // RecordIndex turns the row into its record, so the check does not depend on the order of the
    // rows.
    EXPECT_EQ(sheets_->calls.back(), std::make_pair(view.Model().RecordIndex(0), false));

    // Two selected rows disable Edit although there is still a current row: once a selection
    // exists, the current row no longer counts.
    Select(view, {0, 1});
    EXPECT_FALSE(view.IsCommandEnabled(MainFrameCommand::Edit));
    // Row 1 differs from the row opened before, so an Edit that still went to the first list would
    // be noticed.
    Select(view, {1});
    view.EditSelected();
    EXPECT_EQ(sheets_->calls.back(), std::make_pair(view.Model().RecordIndex(1), false));
}

TEST_F(MailListViewTest, ContextMenuAndCommandsFollowTheSelection)
{
    AddList("a", kindMailingList);
    AddList("b", kindMailingList);
    CMailListView view(lists_, sheets_, nullptr);
    // Without a selection the view offers another menu than for selected rows, told apart by its
    // object name.
    std::unique_ptr<QMenu> none = view.CreateContextMenu();
    EXPECT_EQ(none->objectName(), "listNoSelectionMenu");
    EXPECT_TRUE(none->findChild<QAction*>("listCommand1020")->isEnabled());
    struct Case {
        std::initializer_list<int> rows;
        bool edit, clone;
    };
    // Edit and clone work on exactly one list and are off for two, while command 1021 stays on in
    // both cases.
    for (const Case& c : {Case{{0}, true, true}, Case{{0, 1}, false, false}}) {
        Select(view, c.rows);
        std::unique_ptr<QMenu> menu = view.CreateContextMenu();
        EXPECT_EQ(menu->objectName(), "listSelectionMenu");
        EXPECT_EQ(menu->findChild<QAction*>("listCommand1022")->isEnabled(), c.edit);
        EXPECT_EQ(menu->findChild<QAction*>("listCommand32886")->isEnabled(), c.clone);
        EXPECT_TRUE(menu->findChild<QAction*>("listCommand1021")->isEnabled());
    }
    view.DetailsView()->setColumnWidth(1, 123);
    SetSettingInt(1, Settings::General::SaveLayout);
    view.SaveLayout();
    // The default of -2 differs from the 123 set above, so a width that was never saved cannot
    // pass.
    EXPECT_EQ(GetSettingInt(SettingDescriptor{"Layout", "ColumnWidth1", "", -2, false}), 123);
}

} // namespace
