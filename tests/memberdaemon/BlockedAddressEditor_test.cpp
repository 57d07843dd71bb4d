/*
 * Checks the index-based editing of the blocked addresses held by a mapper. An editor loads the
 * entries when it is built, numbers them from 0 without gaps and collects the changes until Apply
 * writes them to the mapper. The fixture stores three addresses and records the ones announced as
 * added afterwards, so a test can compare both the table and the signals with the edits made.
 * Apply also empties the editor, so further work needs a new one.
 */
#include "memberdaemon/BlockedAddressEditor.h"

#include "memberdaemon/BlockedAddressMapper.h"
#include "memberdaemon/DataChangeSignals.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;
using DataLayer::BlockedAddressMapper;

// ADD_FAILURE does not throw, so it can stand inside the try block; an exception of another type
// passes through and fails the test as well.
void ExpectInvalidIndex(const std::function<void()>& work)
{
    try {
        work();
        ADD_FAILURE() << "the index was accepted";
    } catch (const BlockedAddressEditor::Exception& error) {
        EXPECT_STREQ(error.what(), "Invalid index.");
    }
}

// Works on its own copy; used where the order of the addresses is not part of the check.
Texts Sorted(Texts texts)
{
    std::sort(texts.begin(), texts.end());
    return texts;
}

class BlockedAddressEditorTest : public testing::Test {
protected:
    void SetUp() override
    {
        mapper_.AddMany({"a@example.com", "b@example.com", "c@example.com"});
        // Connected only after the three addresses are stored, so announced_ holds nothing from
        // the set-up.
        signals_.BlockedAddressAdded.connect(
            [this](const std::string& address) { announced_.push_back(address); });
    }

    Texts Entries(BlockedAddressEditor& editor)
    {
        Texts entries;
        for (int index = 0; index < editor.GetCount(); ++index)
            entries.push_back(editor.GetAt(index));
        return entries;
    }

    // Declared before the mapper, which is given its address, and therefore destroyed after it.
    DataChangeSignals signals_;
    Texts announced_;
    BlockedAddressMapper mapper_{testsupport::MakeScratchFolder("blocked") / "blocked.db3",
                                 &signals_};
};

TEST_F(BlockedAddressEditorTest, DeletingMovesLaterEntriesUp)
{
    BlockedAddressEditor editor(mapper_);
    EXPECT_EQ(Entries(editor), (Texts{"a@example.com", "b@example.com", "c@example.com"}));

    editor.Delete(0);
    EXPECT_EQ(Entries(editor), (Texts{"b@example.com", "c@example.com"}));
    // Index 2 was valid until the deletion; with two entries left it is one past the end.
    ExpectInvalidIndex([&] { editor.GetAt(2); });
    ExpectInvalidIndex([&] { editor.GetAt(-1); });
    EXPECT_EQ(editor.Add("d@example.com"), 2);
    EXPECT_EQ(Entries(editor), (Texts{"b@example.com", "c@example.com", "d@example.com"}));
}

TEST_F(BlockedAddressEditorTest, LooksUpAddressesWithoutCase)
{
    BlockedAddressEditor editor(mapper_);
    editor.Add("B@Example.com"); // duplicates are the page's to refuse

    EXPECT_EQ(editor.IndexOf("C@EXAMPLE.COM"), 2);
    EXPECT_EQ(editor.IndexOf("x@example.com"), -1);
    EXPECT_TRUE(editor.Contains("A@example.COM"));
    // The second argument is the index to leave out. The address a is only at 0, so leaving out 0
    // finds nothing, while b is at 1 and again at 3, so leaving out 1 still finds it.
    EXPECT_FALSE(editor.IsUsedElsewhere("A@example.com", 0));
    EXPECT_TRUE(editor.IsUsedElsewhere("A@example.com", 1));
    EXPECT_TRUE(editor.IsUsedElsewhere("b@example.com", 1));
    EXPECT_FALSE(editor.IsUsedElsewhere("x@example.com", 0));
}

TEST_F(BlockedAddressEditorTest, ApplyWritesOnlyTheDifferences)
{
    BlockedAddressEditor editor(mapper_);
    int added = editor.Add("typo@example.com");
    editor.Modify(added, "fixed@example.com");
    editor.Delete(editor.IndexOf("a@example.com"));
    editor.Delete(editor.IndexOf("b@example.com"));
    editor.Add("b@example.com"); // deleted and added again: stays
    editor.Add("gone@example.com");
    editor.Delete(editor.IndexOf("gone@example.com")); // added and deleted again: never stored
    editor.Apply();

    EXPECT_EQ(Sorted(mapper_.GetAll()),
              (Texts{"b@example.com", "c@example.com", "fixed@example.com"}));
    // The address that was deleted and added again is announced like a new one; the untouched c is
    // not, and neither is the text that was corrected before Apply.
    EXPECT_EQ(Sorted(announced_), (Texts{"b@example.com", "fixed@example.com"}));
    EXPECT_EQ(editor.GetCount(), 0);
    ExpectInvalidIndex([&] { editor.GetAt(0); });

    BlockedAddressEditor reopened(mapper_);
    EXPECT_EQ(Sorted(Entries(reopened)),
              (Texts{"b@example.com", "c@example.com", "fixed@example.com"}));
}

// The page's bulk edits: known addresses (in any case) and repeats within the batch are skipped;
// deleting scattered rows keeps the order of the rest and leaves no gap in the numbers.
TEST_F(BlockedAddressEditorTest, BatchesSkipKnownAddressesAndKeepTheOrder)
{
    BlockedAddressEditor editor(mapper_);
    int steps = 0;
    EXPECT_EQ(editor.AddNew({"d@example.com", "A@EXAMPLE.com", "e@example.com", "D@example.com"},
                            [&] { ++steps; }),
              2);
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(Entries(editor), (Texts{"a@example.com", "b@example.com", "c@example.com",
                                      "d@example.com", "e@example.com"}));

    // Index 3 is d and 1 is b; the repeated 3 counts once and 9, out of range, is passed over
    // instead of throwing as Delete does. Hence 2.
    EXPECT_EQ(editor.DeleteMany({3, 1, 3, 9}), 2);
    EXPECT_EQ(Entries(editor), (Texts{"a@example.com", "c@example.com", "e@example.com"}));
    EXPECT_EQ(editor.Add("f@example.com"), 3);
    EXPECT_EQ(editor.IndexOf("e@example.com"), 2);

    editor.Apply();
    EXPECT_EQ(Sorted(mapper_.GetAll()),
              (Texts{"a@example.com", "c@example.com", "e@example.com", "f@example.com"}));
}

TEST_F(BlockedAddressEditorTest, RefusedIndexChangesNothing)
{
    BlockedAddressEditor editor(mapper_);
    ExpectInvalidIndex([&] { editor.Modify(3, "x@example.com"); });
    ExpectInvalidIndex([&] { editor.Delete(7); });
    EXPECT_EQ(editor.GetCount(), 3);
    EXPECT_FALSE(editor.Contains("x@example.com"));

    editor.Apply();
    // Compared unsorted on purpose: an Apply without changes leaves even the order of the rows as
    // it was.
    EXPECT_EQ(mapper_.GetAll(), (Texts{"a@example.com", "b@example.com", "c@example.com"}));
    EXPECT_TRUE(announced_.empty());
}

} // namespace
