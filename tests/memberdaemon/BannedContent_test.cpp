/*
 * Checks banned texts on their way between the SQLite table, the editor and the views. An editor
 * built on an open store offers the stored rows as items under integer keys, Save writes the items
 * it holds back to the table, and NotifyViews passes them to the registered views. After a save
 * the tests read the store itself, not the editor. One test makes an insert fail to see that a
 * save happens completely or not at all.
 */
#include "memberdaemon/BannedContentEditor.h"
#include "memberdaemon/BannedContentStore.h"

#include "sqlite3x/DatabaseError.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// Remembers what it was last shown, and by which view it was shown in what order.
class RecordingView : public BannedContentEditorView {
public:
    // The order list is held by reference and shared between views, so it must outlive them.
    RecordingView(std::string name, Texts& order) : name_(std::move(name)), order_(order) {}
    void ShowItems(const std::map<int, std::string>& items) override
    {
        shown = items;
        order_.push_back(name_);
    }
    std::map<int, std::string> shown;

private:
    std::string name_;
    Texts& order_;
};

Texts StoredContents(BannedContentStore& store)
{
    Texts contents;
    store.ForEach([&](std::int64_t, const std::string& content) { contents.push_back(content); });
    return contents;
}

// Drops the keys, whose values the tests do not fix; the texts come in ascending key order.
Texts Values(const std::map<int, std::string>& items)
{
    Texts values;
    for (const auto& [key, value] : items)
        values.push_back(value);
    return values;
}

class BannedContentTest : public testing::Test {
protected:
    void SetUp() override { store_.Open(testsupport::MakeScratchFolder("banned") / "banned.db3"); }

    BannedContentStore store_;
};

TEST_F(BannedContentTest, EmptyTableShowsNoLinesAndSavesEmpty)
{
    BannedContentEditor editor(store_);
    Texts order;
    RecordingView view("view", order);
    // The stale entry shows that an empty list is really passed on: a view that was never called
    // would keep it.
    view.shown = {{1, "stale"}};
    editor.AddView(&view);
    editor.NotifyViews();
    EXPECT_TRUE(view.shown.empty());
    editor.Save();
    EXPECT_TRUE(store_.LoadAll().empty());
}

TEST_F(BannedContentTest, SaveKeepsTheStoredOrderAndAppendsAdditions)
{
    store_.SaveAll({"viagra", "casino", "lottery"});
    BannedContentEditor editor(store_);
    EXPECT_EQ(Values(editor.GetItems()), (Texts{"viagra", "casino", "lottery"}));

    int first = editor.Add("crypto");
    int second = editor.Add("crypto");
    // Equal texts get keys of their own, so both are saved as separate rows.
    EXPECT_NE(first, second);
    editor.Delete(editor.GetItems().begin()->first);
    editor.Save();

    EXPECT_EQ(StoredContents(store_), (Texts{"casino", "lottery", "crypto", "crypto"}));
}

TEST_F(BannedContentTest, DeletingEveryItemEmptiesTheTable)
{
    store_.SaveAll({"one", "two"});
    BannedContentEditor editor(store_);
    std::map<int, std::string> before = editor.GetItems();
    editor.Delete(12345); // no such key
    EXPECT_EQ(editor.GetItems(), before);
    // The loop runs over the copy taken above, so deleting from the editor cannot disturb it.
    for (const auto& [key, content] : before)
        editor.Delete(key);
    EXPECT_TRUE(editor.GetItems().empty());
    editor.Save();
    EXPECT_TRUE(store_.LoadAll().empty());
}

TEST_F(BannedContentTest, FailedSaveKeepsThePreviousRows)
{
    store_.SaveAll({"kept one", "kept two"});
    // The trigger refuses only the middle text of the three, so the save fails partway and the old
    // rows have to come back.
    store_.GetDatabase().Execute(
        "CREATE TRIGGER fault BEFORE INSERT ON banned_content WHEN NEW.content = 'boom' BEGIN "
        "SELECT RAISE(ABORT, 'injected failure'); END;");
    EXPECT_THROW(store_.SaveAll({"new", "boom", "later"}), sqlite3x::database_error);
    EXPECT_EQ(StoredContents(store_), (Texts{"kept one", "kept two"}));
}

TEST_F(BannedContentTest, ViewsAreToldInTheOrderTheyWereAdded)
{
    BannedContentEditor editor(store_);
    Texts order;
    RecordingView first("first", order);
    RecordingView second("second", order);
    editor.AddView(&first);
    editor.AddView(&second);
    // A view added twice is told twice, at each of its places in the order.
    editor.AddView(&first);
    int key = editor.Add("spam");
    editor.NotifyViews();
    EXPECT_EQ(order, (Texts{"first", "second", "first"}));
    EXPECT_EQ(second.shown, (std::map<int, std::string>{{key, "spam"}}));

    order.clear();
    editor.RemoveView(&first);
    editor.RemoveView(&first);
    editor.RemoveView(&first); // absent by now
    editor.NotifyViews();
    EXPECT_EQ(order, Texts{"second"});
}

TEST(BannedContentStoreClosed, RefusesWorkUntilOpened)
{
    BannedContentStore store;
    EXPECT_THROW(store.LoadAll(), std::runtime_error);
    EXPECT_THROW(store.SaveAll({"x"}), std::runtime_error);
}

} // namespace
