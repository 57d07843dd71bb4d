// The General page's presenter over a real LISTS.CST: which names it refuses, and what it writes.
#include "editors/ListGeneralEditor.h"

#include "datalayer/CMailingList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace DataLayer;

namespace {

// Edits one list's name, description, enabled state and schedule through a presenter and looks at
// the outcome in a list file on disk. The tests append lists, hand a CMailingList to an editor,
// set values, then ask CheckName, Validate or Commit. CheckName compares the typed name with the
// other live lists, Validate passes a refusal on to a view, and Commit writes the list and raises
// ListRenamed. Opening the same path in a second CMailingLists shows what reached the file.
class ListGeneralEditorTest : public testing::Test {
protected:
    int AddList(const std::string& name)
    {
        const int index = lists_.Append(true);
        lists_.GetAt(index).SetName(name);
        return index;
    }

    std::filesystem::path file_ = testsupport::MakeScratchFolder("lists") / "LISTS.CST";
    DataChangeSignals signals_;
    // Declared last because it takes file_ and the address of signals_: members are built in this
    // order and destroyed in reverse, so both outlive the lists.
    CMailingLists lists_{file_, false, nullptr, &signals_};
};

TEST_F(ListGeneralEditorTest, NamesOfOtherLiveListsAreRefusedWhateverTheirCase)
{
    AddList("Alpha");
    AddList("Ärger");
    const int gone = AddList("Gone");
    // A deleted list gives its name back, which is why "gone" is accepted below while "ALPHA" is
    // not.
    lists_.GetAt(gone).Delete([] {});
    const CMailingList own = lists_.GetAt(AddList("Mine"));
    using Check = ListGeneralEditor::NameCheck;
    // Blanks around a name do not make it different, and blanks alone count as no name. "MINE" is
    // ok because a list does not clash with itself, "Alphabet" because whole names are compared.
    const struct {
        const char* typed;
        Check expected;
    } cases[] = {
        {"ALPHA", Check::notUnique},  {"ärger", Check::notUnique}, {"ÄRGER", Check::notUnique},
        {" \t alpha ", Check::notUnique}, {"", Check::missing},      {" \t ", Check::missing},
        {"MINE", Check::ok},          {"gone", Check::ok},         {"Alphabet", Check::ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ListGeneralEditor editor(own, false);
        editor.SetName(c.typed);
        EXPECT_EQ(editor.CheckName(), c.expected);
    }
}

// The view learns the first refusal only, and only while the page holds changes.
TEST_F(ListGeneralEditorTest, ValidateAsksTheViewOnlyWhileModified)
{
    struct RecordingView : ListGeneralView {
        // The comma operator notes the question first and then yields false, the answer that makes
        // Validate refuse.
        bool NameMissing() override { return (asked += "missing;", false); }
        bool NameNotUnique() override { return (asked += "not unique;", false); }
        std::string asked;
    };
    AddList("Alpha");
    const CMailingList list = lists_.GetAt(lists_.Append(true));
    ListGeneralEditor unchanged(list, false);
    unchanged.Load();
    RecordingView view;
    EXPECT_TRUE(unchanged.Validate(view)) << "a list without a name loads unmodified";
    unchanged.SetName("alpha");
    EXPECT_FALSE(unchanged.Validate(view));
    unchanged.SetName("");
    EXPECT_FALSE(unchanged.Validate(view));
    EXPECT_EQ(view.asked, "not unique;missing;");
}

TEST_F(ListGeneralEditorTest, CommitStoresTheNameAsTypedWithTheScheduleAndAnnouncesIt)
{
    CMailingList list = lists_.GetAt(lists_.Append(true));
    std::vector<std::string> renames;
    signals_.ListRenamed.connect(
        [&](const std::string&, const std::string& name) { renames.push_back(name); });
    ListGeneralEditor editor(list, true);
    editor.Load();
    editor.SetName("  Beta ");
    editor.SetDescription("line one\nline two");
    editor.SetEnabled(true);
    const ListScheduleValues schedule{true, true, "9:30", "bad", 0};
    editor.SetSchedule(schedule);
    ASSERT_EQ(editor.CheckName(), ListGeneralEditor::NameCheck::ok);
    editor.Commit();
    EXPECT_FALSE(editor.IsModified());
    editor.Commit(); // unmodified: writes nothing
    EXPECT_EQ(renames, std::vector<std::string>{"  Beta "});

    // Reads the file anew, so the checks below prove what was stored and not what list still holds
    // in memory.
    CMailingLists reopened(file_, true, nullptr, nullptr);
    const CMailingList stored = reopened.GetAt(list.GetIndex());
    EXPECT_EQ(stored.GetName(), "  Beta ");
    EXPECT_EQ(stored.GetField(ListColumn::description), "line one\nline two");
    EXPECT_TRUE(stored.IsEnabled());
    EXPECT_EQ(ReadListSchedule(stored), schedule);
}

} // namespace
