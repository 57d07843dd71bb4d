// Help topics and their pages, the help window, and the New dialog with its presenter, over a
// real LISTS.CST whose list sheet is scripted.
#include "gui/help/CHelpWindow.h"
#include "gui/help/HelpService.h"
#include "gui/help/HelpTopics.h"
#include "gui/mainframe/CMailListView.h"
#include "gui/mainframe/CNewItemDialog.h"
#include "gui/mainframe/NewItems.h"

#include "applydaemon/BuiltInRules.h"
#include "datalayer/CMailingList.h"
#include "engine/TemplateRepository.h"
#include "support/TestSupport.h"
#include "utility/runtime/ZqkException.h"

#include "ReportTesting.h"

#include <QAction>
#include <QCommandLinkButton>
#include <QTextBrowser>

#include <set>

namespace {

testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new reporttest::QtEnvironment);

std::vector<QUrl> opened;

class HelpTest : public testing::Test {
protected:
    void SetUp() override
    {
        opened.clear();
        SetHelpUrlOpener([](const QUrl& url) { opened.push_back(url); });
    }
    void TearDown() override { SetHelpUrlOpener(nullptr); }
};

TEST_F(HelpTest, ContextIdsOpenTheirTopicOrTheContents)
{
    EXPECT_EQ(HelpTopics().size(), 76u);
    std::set<int> ids;
    for (const HelpTopic& topic : HelpTopics())
        ids.insert(topic.contextId);
    EXPECT_EQ(ids.size(), 76u) << "one row per id";
    struct Case {
        int contextId;
        const char* page;
    };
    for (const Case& c : {Case{kDialogContext + 169, "IDD_GENERALPROP.htm"},
                          Case{kDialogContext + 128, "IDR_MAINFRAME.htm"},
                          Case{147, "IDC_HOW_USE_TRACKING_LINKS.htm"},
                          Case{kDialogContext + 205, "index.htm"}, Case{169, "index.htm"}}) {
        WinHelp(c.contextId);
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back().toLocalFile().toStdString(), (HelpFolder() / c.page).string())
            << c.contextId;
    }
}

TEST_F(HelpTest, GeneratedPagesCoverEveryTopicAndTutorial)
{
    const std::filesystem::path folder = testsupport::MakeScratchFolder("help");
    ASSERT_TRUE(WriteHelpPages(folder));
    const std::string contents = testsupport::ReadFileBytes(folder / kHelpContentsPage);
    for (const HelpTopic& topic : HelpTopics()) {
        EXPECT_TRUE(std::filesystem::exists(folder / HelpTopicPage(topic.name))) << topic.name;
        EXPECT_NE(contents.find(HelpTopicPage(topic.name)), std::string::npos) << topic.name;
    }
    for (const HelpTutorial& tutorial : HelpTutorials())
        EXPECT_TRUE(std::filesystem::exists(folder / HelpTopicPage(tutorial.topic)));
    EXPECT_NE(testsupport::ReadFileBytes(folder / "IDD_GENERALPROP.htm").find("<title>General"),
              std::string::npos);

    CHelpWindow window;
    window.findChild<QAction*>("actionBack")->trigger();
    EXPECT_TRUE(window.Browser()->source().isEmpty()) << "Back on a fresh window does nothing";
    window.Navigate(QString::fromStdString((folder / "IDD_GENERALPROP.htm").string()));
    window.Navigate(QString::fromStdString((folder / kHelpContentsPage).string()));
    window.findChild<QAction*>("actionBack")->trigger();
    EXPECT_TRUE(window.Browser()->source().toLocalFile().endsWith("IDD_GENERALPROP.htm"));
}

// Presenter and view of the New dialog.
class NewItemTest : public HelpTest {
protected:
    static void SetUpTestSuite() { ApplyDaemon::InstallBuiltInRuleSets(); }

    class Sheets : public IListSheets {
    public:
        bool EditList(int listIndex, int, bool isNew, QWidget*) override
        {
            calls.push_back({listIndex, isNew});
            return false;
        }
        std::vector<std::pair<int, bool>> calls;
    };
    class View : public CNewItemEditor::IView {
    public:
        void Show(const CNewItemEditor::Items& items, int initial) override
        {
            shown = int(items.size());
            initialSelection = initial;
        }
        void ShowDescription(const std::string& text) override { description = text; }
        int shown = -1;
        int initialSelection = -2;
        std::string description;
    };

    std::filesystem::path folder_ = testsupport::MakeScratchFolder("newitems");
    TemplateRepository templates_{folder_ / "messages.db3"};
    DataLayer::CMailingLists lists_{folder_ / "LISTS.CST", false, &templates_, nullptr};
    std::shared_ptr<Sheets> sheets_ = std::make_shared<Sheets>();
};

TEST_F(NewItemTest, PresenterSelectsShowsAndRefusesAMissingSelection)
{
    CMailListView listView(lists_, sheets_, nullptr);
    CNewItemEditor editor;
    View view;
    editor.SetView(&view);
    const auto kinds = listView.GetNewItemKinds();
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(kinds[0]->GetName(), "Autoresponder");
    EXPECT_EQ(kinds[1]->GetName(), "Mailing List / Follow-up Machine");
    EXPECT_EQ(kinds[1]->GetView(), &listView);
    for (const auto& kind : kinds)
        editor.AddItem(kind);
    editor.AddItem(MakeNewBroadcast([] {}));
    editor.SetInitialSelection(nullptr);
    editor.Start();
    EXPECT_EQ(view.shown, 3);
    EXPECT_EQ(view.initialSelection, -1);
    EXPECT_THROW(editor.GetSelected(), CZqkException);
    editor.Select(2);
    EXPECT_EQ(view.description,
              "An email message you can send to one or more existing mailing lists.");
    editor.Select(-1);
    EXPECT_EQ(view.description, CNewItemEditor::kNoSelection);
    try {
        editor.CreateSelected();
        ADD_FAILURE() << "created without a selection";
    } catch (const CZqkException& error) {
        EXPECT_EQ(error.GetErrorMessage(), "No item selected.");
    }
}

TEST_F(NewItemTest, AKindCreatesAtOnceATutorialOpensHelpAndCloseCreatesNothing)
{
    CMailListView listView(lists_, sheets_, nullptr);
    CNewItemEditor editor;
    for (const auto& kind : listView.GetNewItemKinds())
        editor.AddItem(kind);
    editor.SetInitialSelection(editor.GetItems().front());
    {
        CNewItemDialog dialog(editor, nullptr);
        dialog.findChild<QCommandLinkButton*>("tutorial2")->click();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_TRUE(opened[0].toLocalFile().endsWith("help/Tutorial_Opt_In_List.htm"));
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_THROW(dialog.OnLinkClicked(CNewItemDialog::TutorialsGroup, 8), CZqkException);
        EXPECT_THROW(dialog.OnLinkClicked(7, 0), CZqkException);
        dialog.reject();
        EXPECT_TRUE(sheets_->calls.empty()) << "closing creates nothing";

        dialog.findChild<QCommandLinkButton*>("newItem1")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    ASSERT_EQ(sheets_->calls.size(), 1u) << "the mailing list's sheet opened at the click";
    EXPECT_TRUE(sheets_->calls[0].second);
    const DataLayer::CMailingList created = lists_.GetAt(sheets_->calls[0].first);
    EXPECT_FALSE(created.IsAutoresponder());
    EXPECT_TRUE(created.IsDeleted()) << "the sheet was cancelled";
    EXPECT_EQ(listView.Model().rowCount(), 0);
}

} // namespace
