/*
 * Checks the two editors behind the link dialogs: one edits a collection through a selected index,
 * the other edits a single link. Both work on their own link data and report to a view only when
 * UpdateView is called. The tests compare ids, the selection and the recorded view calls, so the
 * order of those calls is fixed too.
 */
#include "clicktracking/LinkCollectionEditor.h"
#include "clicktracking/LinkEditor.h"

#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

using namespace LinkTracker;

namespace {

CLinkCollection Named(std::initializer_list<const char*> ids)
{
    CLinkCollection links;
    for (const char* id : ids)
        links.AddLink(CLink(id, "http://x/", 0, 0));
    return links;
}

// The ids are joined without a separator, so the tests use one-letter ids to keep the order
// readable.
std::string Ids(const CLinkCollectionEditor& editor)
{
    std::string ids;
    for (int index = 0; index < editor.GetCount(); ++index)
        ids += editor.GetLink(index).GetId();
    return ids;
}

// Serves both editors and logs calls in order, so one string comparison also catches an extra or
// early call.
struct RecordingView : CLinkEditor::IView, CLinkCollectionEditor::IView {
    std::string calls;
    void SetClicks(int clicks) override { calls += "clicks " + std::to_string(clicks) + ";"; }
    void SetImpressions(int n) override { calls += "impressions " + std::to_string(n) + ";"; }
    void SetId(const std::string& id) override { calls += "id " + id + ";"; }
    void SetUrl(const std::string& url) override { calls += "url " + url + ";"; }
    void Update(const CLinkCollectionEditor& editor, int selected) override
    {
        calls += Ids(editor) + " " + std::to_string(selected) + ";";
    }
};

// Gives the exception's text, or an empty string when the setter accepted the value.
std::string Refusal(CLinkEditor& editor, void (CLinkEditor::*set)(const std::string&),
                    const std::string& text)
{
    try {
        (editor.*set)(text);
    } catch (const CZqkException& error) {
        return error.GetMessage();
    }
    return "";
}

} // namespace

// The index stays put unless it falls off the end: removing 1 of a, b, c leaves 1, now c, while
// removing 2 gives 1.
TEST(LinkCollectionEditor, RemovingSelectsTheFollowingOrTheNewLastLink)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> ids;
        int selected;
        std::string idsAfter;
        int selectedAfter;
    };
    const Case cases[] = {
        {"the only", {"a"}, 0, "", -1},
        {"the last", {"a", "b", "c"}, 2, "ab", 1},
        {"a middle one", {"a", "b", "c"}, 1, "ac", 1},
        {"the first", {"a", "b", "c"}, 0, "bc", 0},
        {"none selected", {"a", "b"}, -1, "ab", -1},
    };
    for (const Case& c : cases) {
        CLinkCollectionEditor editor(Named(c.ids));
        // Selecting -1 succeeds and means no selection, after which RemoveSelected changes
        // nothing.
        ASSERT_TRUE(editor.Select(c.selected)) << c.name;
        editor.RemoveSelected();
        EXPECT_EQ(Ids(editor), c.idsAfter) << c.name;
        EXPECT_EQ(editor.GetSelectedIndex(), c.selectedAfter) << c.name;
    }
}

TEST(LinkCollectionEditor, SelectionRulesTheEdits)
{
    CLinkCollectionEditor editor(Named({"a", "b"}));
    RecordingView view;
    editor.SetView(&view);
    EXPECT_EQ(editor.GetSelected(), CLink()) << "nothing selected: a blank link";
    editor.SetSelected(CLink("z", "", 0, 0));
    EXPECT_EQ(Ids(editor), "ab");

    // With two links the valid range is -1 to 1, so these are the nearest values outside it.
    for (int refused : {2, -2}) {
        EXPECT_FALSE(editor.Select(refused));
        EXPECT_EQ(editor.GetSelectedIndex(), -1);
    }
    ASSERT_TRUE(editor.Select(1));
    // A refused index leaves the earlier selection alone.
    EXPECT_FALSE(editor.Select(5));
    EXPECT_EQ(editor.GetSelected().GetId(), "b");
    // Replaces b by z in place; Add then appends n and selects it, hence index 2.
    editor.SetSelected(CLink("z", "", 0, 0));
    editor.Add(CLink("n", "", 0, 0));
    EXPECT_EQ(editor.GetSelectedIndex(), 2);
    editor.UpdateView();
    EXPECT_EQ(view.calls, "azn 2;");
}

TEST(LinkEditor, RefusesEmptyTextsAndKeepsOthersAsTyped)
{
    CLink original("old", "http://old/", 4, 9);
    original.SetRemoteId("r");
    CLinkEditor editor(original);
    // Text made only of spaces, tabs and line breaks counts as empty, and a refused value leaves
    // the link untouched.
    EXPECT_EQ(Refusal(editor, &CLinkEditor::SetId, " \t\r\n"), "Name of the link must not be empty");
    EXPECT_EQ(Refusal(editor, &CLinkEditor::SetUrl, ""), "The URL must not be empty");
    EXPECT_EQ(editor.GetLink(), original);

    // The outer spaces are kept, which is why the log below shows two spaces after "id".
    editor.SetId(" new ");
    editor.SetUrl("http://new/");
    RecordingView view;
    editor.SetView(&view);
    editor.UpdateView();
    EXPECT_EQ(view.calls, "id  new ;url http://new/;impressions 4;clicks 9;");
    // The view has no call for the remote id, so the editor must carry it through unseen.
    EXPECT_EQ(editor.GetLink().GetRemoteId(), "r");
}

TEST(LinkEditor, TheDialogsHttpPrefix)
{
    struct Case {
        std::string typed;
        std::string stored;
    };
    const Case cases[] = {
        {"example.com/a", "http://example.com/a"},
        {"HTTP://Example.com/", "HTTP://Example.com/"},
        {"Https://example.com/", "Https://example.com/"},
        {"  ", "  "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLinkEditor::UrlFromEditing(c.typed), c.stored) << c.typed;
    EXPECT_EQ(CLinkEditor::UrlForEditing("Http://example.com/"), "example.com/");
    EXPECT_EQ(CLinkEditor::UrlForEditing("https://example.com/"), "https://example.com/");
    EXPECT_EQ(CLinkEditor::MergeFieldOf("news"), "$(LINK: news)");
}
