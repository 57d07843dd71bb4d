// Help topics and their pages, the help window, and the New dialog with its presenter, over a
// real LISTS.CST whose list sheet is scripted.
#include "gui/help/CHelpWindow.h"
#include "gui/help/HelpPages.h"
#include "gui/help/HelpService.h"
#include "gui/help/HelpTopics.h"
#include "gui/help/PagePortion.h"
#include "gui/mainframe/CMailListView.h"
#include "gui/mainframe/CNewItemDialog.h"
#include "gui/mainframe/NewItems.h"

#include "applydaemon/BuiltInRules.h"
#include "datalayer/CMailingList.h"
#include "engine/TemplateRepository.h"
#include "support/TestSupport.h"
#include "utility/runtime/ZqkException.h"

#include "utility/html/HtmlEscape.h"

#include "../controls/HostileTexts.h"
#include "ReportTesting.h"

#include <QAction>
#include <QCommandLinkButton>
#include <QFontMetrics>
#include <QProcess>
#include <QTextBrowser>
#include <QTextLayout>
#include <QXmlStreamReader>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace {

// Checks the help pages from generator to window, and the New dialog from its presenter to the
// list it creates. The page tests run the generator program into scratch folders, read the results
// back as XML or load them into a CHelpWindow, and compare what shows with what the file holds.
// The fixtures share one recorded list of URLs: while a test runs, a request to open help lands
// there and starts no browser. The New dialog tests build on the same fixture and put a scripted
// sheet and a recording view around real lists, so a click can be followed down to the stored
// list. The environment object registers itself during static initialisation, before any test
// runs.
testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new reporttest::QtEnvironment);

// Kept at namespace scope because the opener lambda captures nothing. SetUp empties it, so a count
// in one test doesn't include the clicks of another.
std::vector<QUrl> opened;

class HelpTest : public testing::Test {
protected:
    void SetUp() override
    {
        opened.clear();
        // The callback passed as the second argument is ignored and never called, so these tests
        // cover only which URL is asked for.
        SetHelpUrlOpener([](const QUrl& url, const std::function<void()>&) { opened.push_back(url); });
    }
    // The opener is set outside the fixture object and would outlast it, so it is taken out again
    // after each test.
    void TearDown() override { SetHelpUrlOpener(nullptr); }
};

TEST_F(HelpTest, ContextIdsOpenTheirTopicOrTheContents)
{
    EXPECT_EQ(HelpTopics().size(), 76u);
    std::set<int> ids;
    // A set drops duplicates, so 76 rows giving 76 ids means that no id occurs twice.
    for (const HelpTopic& topic : HelpTopics())
        ids.insert(topic.contextId);
    EXPECT_EQ(ids.size(), 76u) << "one row per id";
    struct Case {
        int contextId;
        const char* page;
    };
    // The offset is part of the id: kDialogContext + 169 finds a topic, while plain 169 falls back
    // to the contents page, as does the unlisted kDialogContext + 205. The id 147 has a row
    // without the offset.
    for (const Case& c : {Case{kDialogContext + 169, "IDD_GENERALPROP.htm"},
                          Case{kDialogContext + 128, "IDR_MAINFRAME.htm"},
                          Case{147, "IDC_HOW_USE_TRACKING_LINKS.htm"},
                          Case{kDialogContext + 205, "index.htm"}, Case{169, "index.htm"}}) {
        // The list isn't cleared between the cases, so the page just asked for is the last entry,
        // not the first.
        WinHelp(c.contextId);
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back().toLocalFile().toStdString(), (HelpFolder() / c.page).string())
            << c.contextId;
    }
}

// What a generated page holds: its title, its words outside the markup, and its links.
struct HelpPage {
    std::string title;
    std::string text;
    std::vector<std::string> links;
    std::string parseError;
    bool hasList = false;
    bool hasSteps = false;
};

// Reads the page with a strict XML reader, so an unclosed tag or unknown entity ends in
// parseError. What was read before the error stays in the result, which is why callers check
// parseError separately.
HelpPage ReadHelpPage(const std::filesystem::path& file)
{
    HelpPage page;
    QXmlStreamReader reader(QByteArray::fromStdString(testsupport::ReadFileBytes(file)));
    // The element opened last, emptied at any end tag. Text after a nested element therefore
    // counts as page text: in "<p>a<b>c</b>d</p>" the "d" arrives with an empty name. Only text
    // directly after the title's start tag goes to the title.
    QString element;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            element = reader.name().toString();
            // Or-ed in, so a later element of another kind doesn't reset what was already found.
            page.hasList |= element == "li";
            page.hasSteps |= element == "ol";
            if (element == "a")
                page.links.push_back(reader.attributes().value("href").toString().toStdString());
        } else if (reader.isCharacters()) {
            (element == "title" ? page.title : page.text) += reader.text().toString().toStdString();
        } else if (reader.isEndElement()) {
            element.clear();
        }
    }
    // atEnd() is also true after an error, so the loop ends either way and only this check tells
    // the two apart.
    if (reader.hasError())
        page.parseError = reader.errorString().toStdString();
    return page;
}

// The stream splits at whitespace of any length, so "a  b\n" counts as 2 and an empty text as 0.
std::size_t WordCount(const std::string& text)
{
    std::istringstream words(text);
    return std::distance(std::istream_iterator<std::string>(words),
                         std::istream_iterator<std::string>());
}

// The pages as the build writes them, from the real texts by the real generator.
std::filesystem::path GenerateHelpPages()
{
    const std::filesystem::path folder = testsupport::MakeScratchFolder("help") / "help";
    // Blocks until the generator has finished. A program that cannot start or that crashes gives a
    // negative code, so the check for 0 covers these cases too.
    const int exitCode = QProcess::execute(
        PURSUIVO_MAKE_HELP_PAGES,
        {PURSUIVO_HELP_TEXTS, QString::fromStdString(folder.string())});
    // EXPECT and not ASSERT, because ASSERT returns without a value and doesn't compile in a
    // function that returns one.
    EXPECT_EQ(exitCode, 0);
    return folder;
}

TEST_F(HelpTest, EveryTopicAndTutorialHasItsOwnPageAndEveryLinkLeadsToAPage)
{
    const std::filesystem::path folder = GenerateHelpPages();
    struct Expected {
        std::string page;
        bool tutorial;
    };
    // Topics and tutorials go through the same checks below and differ only in the flag, which
    // decides whether a page must have a list or numbered steps.
    std::vector<Expected> expected;
    for (const HelpTopic& topic : HelpTopics())
        expected.push_back({HelpTopicPage(topic.name), false});
    for (const HelpTutorial& tutorial : HelpTutorials())
        expected.push_back({HelpTopicPage(tutorial.topic), true});

    const HelpPage contents = ReadHelpPage(folder / kHelpContentsPage);
    EXPECT_EQ(contents.parseError, "");
    // As a set, since each expected page is looked up in it by its file name.
    const std::set<std::string> contentsLinks(contents.links.begin(), contents.links.end());
    std::set<std::string> texts;
    for (const Expected& item : expected) {
        SCOPED_TRACE(item.page);
        // Ends the test at a missing page, as the lines below would read that file.
        ASSERT_TRUE(std::filesystem::exists(folder / item.page));
        const HelpPage page = ReadHelpPage(folder / item.page);
        EXPECT_EQ(page.parseError, "") << "well-formed HTML";
        EXPECT_FALSE(page.title.empty());
        EXPECT_EQ(page.text.find("Help on the window"), std::string::npos);
        EXPECT_GE(WordCount(page.text), 60u) << "what the window is for and what it holds";
        EXPECT_TRUE(item.tutorial ? page.hasSteps : page.hasList)
            << (item.tutorial ? "a tutorial goes step by step" : "the fields and buttons");
        // insert() reports false when an equal text is already in the set, so two pages with the
        // same words fail at the second one.
        EXPECT_TRUE(texts.insert(page.text).second) << "a text of its own";
        EXPECT_TRUE(contentsLinks.count(item.page)) << "listed on the contents page";
    }
    // Goes through what is really in the folder, the contents page included, not through the
    // expected list. A link is checked as a file name relative to the folder, so one with a
    // fragment such as "page.htm#part" would count as broken.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        for (const std::string& link : ReadHelpPage(entry.path()).links)
            EXPECT_TRUE(std::filesystem::exists(folder / link))
                << entry.path().filename() << " links " << link;
    }
}

// A bad text stops the build with the file and the cause, and writes no page.
TEST_F(HelpTest, ABadTextIsRefusedWithItsFileAndCause)
{
    // Each case spoils one file of an otherwise good set. In the UTF-8 case the byte E9 would have
    // to be followed by two continuation bytes, but a line break follows. In the title case the
    // first line is empty.
    struct Case {
        const char* name;
        const char* file;
        std::string content; // empty: the file is missing
        const char* cause;
    };
    const Case cases[] = {
        {"missing", "IDD_FINDMEMBER.txt", "", "missing"},
        {"unknown link", "IDD_WAIT.txt", "Wait\n\nSee [[IDD_NOWHERE]].\n", "IDD_NOWHERE"},
        {"not UTF-8", "IDD_HEADER.txt", "Header\n\nCaf\xe9\n", "not UTF-8"},
        {"no title", "IDD_FOOTER.txt", "\nFooter text\n", "title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case, so that the bad file of one case can't be what stops the next.
        const std::filesystem::path texts = testsupport::MakeScratchFolder("texts");
        std::filesystem::copy(PURSUIVO_HELP_TEXTS, texts);
        // Removed in each case: an empty content leaves the file missing, any other content is
        // written anew below.
        std::filesystem::remove(texts / c.file);
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // WriteHelpPages reads them.
        if (!c.content.empty())
            std::ofstream(texts / c.file, std::ios::binary) << c.content;
        // The target is a folder inside the scratch folder, so its mere existence afterwards shows
        // that the writer got as far as making output.
        const std::filesystem::path pages = testsupport::MakeScratchFolder("pages") / "help";
        try {
            WriteHelpPages(texts, pages);
            // Reached only when nothing was thrown. An exception of another type isn't caught here
            // and fails the test as well.
            ADD_FAILURE() << "written";
        } catch (const HelpTextError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.file), std::string::npos) << message;
            EXPECT_NE(message.find(c.cause), std::string::npos) << message;
        }
        EXPECT_FALSE(std::filesystem::exists(pages));
    }
}

TEST_F(HelpTest, TheHelpWindowGoesBackAndForward)
{
    const std::filesystem::path folder = GenerateHelpPages();
    CHelpWindow window;
    // Triggered before the first Navigate, when there is no history to go back to.
    window.findChild<QAction*>("actionBack")->trigger();
    EXPECT_TRUE(window.Browser()->source().isEmpty()) << "Back on a fresh window does nothing";
    window.Navigate(QString::fromStdString((folder / "IDD_GENERALPROP.htm").string()));
    // The history is now the topic page, then the contents. Back must give the first and Forward
    // the second, which is recognised by its title.
    window.Navigate(QString::fromStdString((folder / kHelpContentsPage).string()));
    window.findChild<QAction*>("actionBack")->trigger();
    EXPECT_TRUE(window.Browser()->source().toLocalFile().endsWith("IDD_GENERALPROP.htm"));
    window.findChild<QAction*>("actionForward")->trigger();
    EXPECT_EQ(window.Browser()->documentTitle(), "Pursuivo Help");
}

// A report quotes members as the import brought them, and the help window shows a report that no
// browser took: the page's text shows as it reads (as far as the window lays it out at once), and
// the window loads only pages, so even a picture or style sheet named in the page itself is not
// read.
TEST_F(HelpTest, TheHelpWindowShowsAReportAsItReadsAndLoadsNoPictureItNames)
{
    FifoWatch picture;
    // The hostile texts get the same path that the page's own picture and style sheet name, so the
    // one count at the end covers all three.
    const std::vector<HostileText> hostiles = HostileTexts(picture.Path());
    // These two tags are real markup, while the member texts below are escaped and must arrive as
    // plain text.
    std::string page = "<html><head><link rel=\"stylesheet\" href=\"" + picture.Path().string() +
                       "\"></head><body><img src=\"" + picture.Path().string() + "\"><table>";
    for (const HostileText& hostile : hostiles)
        page += "<tr><td>" + EscapeHtml(hostile.text) + "</td></tr>\n";
    page += "</table></body></html>";
    const std::filesystem::path file = testsupport::MakeScratchFolder("report") / "1.html";
    testsupport::WriteFileBytes(file, page);
    CHelpWindow window;
    window.show();
    window.Navigate(QString::fromStdString(file.string()));
    // Rendering the window makes it paint the page, so a picture that is fetched only for painting
    // would be asked for before the readers are counted.
    window.grab();
    const QString shown = window.Browser()->toPlainText();
    for (const HostileText& hostile : hostiles) {
        const QString text = QString::fromStdString(hostile.text);
        // The leading :: is needed: inside this namespace the plain name means the struct above,
        // which has no kBudgetUnits. Half the budget leaves room for the other rows, so a text
        // below that must show whole.
        if (text.size() < ::HelpPage::kBudgetUnits / 2) {
            EXPECT_TRUE(shown.contains(text)) << hostile.name;
        } else { // the last, more than the window lays out at once: its beginning, after a line
            EXPECT_TRUE(shown.startsWith("Only the beginning of this page is shown"));
            // The first half budget of the long text must be there and the whole must not, which
            // shows a cut inside the text and not a row left out.
            EXPECT_TRUE(shown.contains(text.left(::HelpPage::kBudgetUnits / 2)) && !shown.contains(text))
                << hostile.name;
        }
    }
    EXPECT_EQ(picture.Readers(), 0);
}

// What is no page of ours is not read, and the window says why in its place: a folder, a file
// that is not there.
TEST_F(HelpTest, TheHelpWindowRefusesWhatIsNoPageWithALine)
{
    const std::filesystem::path folder = testsupport::MakeScratchFolder("nopage");
    CHelpWindow window;
    // The folder exists but is no regular file, and the other path doesn't exist. Both must end in
    // the same line, put in place of the page.
    for (const std::filesystem::path& page : {folder, folder / "missing.htm"}) {
        SCOPED_TRACE(page.string());
        window.Navigate(QString::fromStdString(page.string()));
        EXPECT_EQ(window.Browser()->toPlainText().toStdString(),
                  "The page " + page.string() + " cannot be shown: it is not a file.");
    }
}

// The window lays a page out on its own thread, a table or a paragraph whole: a page shows whole
// up to what the window lays out at once, and of a longer one only the beginning shows, below a
// line that says where the whole page is. Only that beginning is read, whatever size the file
// says it has: a sparse file of 2 GiB, /proc/self/pagemap (which says 0 and would fill the
// memory), a report of 2 MB (which took the window 7 to 17 seconds).
TEST_F(HelpTest, TheHelpWindowShowsWhatItLaysOutAtOnceAndSaysWhereTheWholePageIs)
{
    const std::filesystem::path folder = testsupport::MakeScratchFolder("bound");
    const auto write = [&folder](const char* name, const std::string& page) {
        testsupport::WriteFileBytes(folder / name, page);
        return folder / name;
    };
    // A paragraph of whole words, as long as asked for give or take a word.
    const auto paragraphOf = [&write](const char* name, std::size_t size, const std::string& word) {
        // Head and tail take 47 bytes together. A size of 1047 leaves 1000, which "word " fills
        // exactly 200 times. The size must be at least 47, because the subtraction is unsigned and
        // would wrap to a huge number.
        const std::string head = "<html><body><p>";
        const std::string tail = "The last line.</p></body></html>";
        std::string words;
        while (words.size() + word.size() <= size - head.size() - tail.size())
            words += word;
        return write(name, head + words + tail);
    };
    std::string report = "<html><head><title>Pursuivo Report</title></head><body><table>\n";
    int rows = 0;
    // Stops 200 bytes short of 2 MiB. A row and the closing line together need less than that, so
    // the finished report stays just under the 2 MiB.
    while (report.size() < (std::size_t{2} << 20) - 200)
        report += "<tr><td>member" + std::to_string(rows++) +
                  "@example.test</td><td>Mary Smith</td><td>2026-12-17 22:49:56</td></tr>\n";
    report += "<tr><td>The last row.</td></tr></table></body></html>";
    const std::filesystem::path huge = write("huge.htm", "<html><body>");
    // Grows the file behind its few bytes of markup. The cast comes before the shift because 2 <<
    // 30 is 2147483648, one more than a 32-bit int can hold.
    std::filesystem::resize_file(huge, std::uintmax_t(2) << 30);
    const std::size_t bound = ::HelpPage::kBudgetUnits;
    // The sizes lie on both sides of the budget: one page fills it and must show whole, the same
    // words with 100 bytes more must be cut. The page of line breaks has only half the bytes and
    // is still cut, so file size alone doesn't decide.
    struct Case {
        std::filesystem::path page;
        bool whole;
    } cases[] = {
        {paragraphOf("under.htm", bound, "word "), true},
        // Far from any tag, the cut falls between characters.
        {paragraphOf("over.htm", bound + 100, "word "), false},
        {paragraphOf("letters.htm", bound + 100, "\xc3\xa9"), false},
        // Each line break costs the window as much as a table's cell.
        {paragraphOf("lines.htm", bound / 2, "a line<br>"), false},
        {write("report.htm", report), false},
        {huge, false},
        {"/proc/self/pagemap", false},
    };
    // One window takes the pages in turn, so a note or title left over from the page before would
    // show up in the checks.
    CHelpWindow window;
    window.show();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.page.string());
        window.Navigate(QString::fromStdString(test.page.string()));
        const QString shown = window.Browser()->toPlainText();
        const QString note = "Only the beginning of this page is shown: the whole page is more "
                             "than this window lays out at once. Open " +
                             QString::fromStdString(test.page.string()) +
                             " in a web browser to see all of it.";
        // Compares two truth values, so it fails both when a cut page lacks the note and when a
        // whole page carries it.
        EXPECT_EQ(shown.startsWith(note + "\n"), !test.whole) << shown.left(200).toStdString();
        EXPECT_EQ(shown.endsWith("The last line.") || shown.endsWith("The last row."), test.whole);
        // Each letter of letters.htm is two bytes. A cut between them would leave half a letter,
        // which decodes to the replacement character.
        EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
    }
    EXPECT_EQ(window.Browser()->documentTitle(), "") << "the last page has none";
    // Loads the report again to look inside a cut page: it keeps its title, and its first row
    // reads as one line per cell.
    window.Navigate(QString::fromStdString((folder / "report.htm").string()));
    EXPECT_EQ(window.Browser()->documentTitle(), "Pursuivo Report");
    const QString shown = window.Browser()->toPlainText();
    EXPECT_TRUE(shown.contains("member0@example.test\nMary Smith\n2026-12-17 22:49:56"));
    // rows was raised after each use, so the last member has the number rows - 1. It lies beyond
    // the cut and must not show.
    EXPECT_FALSE(shown.contains("member" + QString::number(rows - 1) + "@"));
}

// Presenter and view of the New dialog.
class NewItemTest : public HelpTest {
protected:
    // Runs once, before the first test of this fixture and before any of its lists are built.
    static void SetUpTestSuite() { ApplyDaemon::InstallBuiltInRuleSets(); }

    // Stands in for the list sheet: it notes which list was to be edited and whether it was new,
    // and shows no window.
    class Sheets : public IListSheets {
    public:
        bool EditList(int listIndex, int, bool isNew, QWidget*) override
        {
            calls.push_back({listIndex, isNew});
            // Answers as a cancelled sheet does, so a newly created list must be taken back by the
            // caller.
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
        // Neither start value can come from the presenter in these tests: a count isn't negative,
        // and -1 already means no selection, hence -2. A Show that never came can thus be told
        // from one with nothing selected.
        int shown = -1;
        int initialSelection = -2;
        std::string description;
    };

    // The order of these members matters: the lists take a pointer to the templates, and both
    // files lie in the folder. Members are built from the top down and destroyed from the bottom
    // up, so the templates outlive the lists.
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
    // Added after the two list kinds, so it has index 2. Its action is empty because this test
    // never creates a broadcast.
    editor.AddItem(MakeNewBroadcast([] {}));
    // No initial item reaches the view as index -1, and until Select is called the presenter has
    // nothing to return and throws.
    editor.SetInitialSelection(nullptr);
    editor.Start();
    EXPECT_EQ(view.shown, 3);
    EXPECT_EQ(view.initialSelection, -1);
    EXPECT_THROW(editor.GetSelected(), CZqkException);
    editor.Select(2);
    EXPECT_EQ(view.description,
              "An email message you can send to one or more existing mailing lists.");
    // Deselecting is allowed and swaps the description for a fixed text. Only creating without a
    // selection is refused.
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
    // The autoresponder is preselected on purpose: the click further down is on the other kind, so
    // the result shows that the button decides and not the selection.
    editor.SetInitialSelection(editor.GetItems().front());
    {
        CNewItemDialog dialog(editor, nullptr);
        dialog.findChild<QCommandLinkButton*>("tutorial2")->click();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_TRUE(opened[0].toLocalFile().endsWith("help/Tutorial_Opt_In_List.htm"));
        // A tutorial click must leave the dialog unaccepted. 0 is the result before any decision
        // and also the value of QDialog::Rejected.
        EXPECT_EQ(dialog.result(), 0);
        // First an index beyond the tutorials, then a group that doesn't exist. Both must throw
        // and not fall through to some other link.
        EXPECT_THROW(dialog.OnLinkClicked(CNewItemDialog::TutorialsGroup, 8), CZqkException);
        EXPECT_THROW(dialog.OnLinkClicked(7, 0), CZqkException);
        // The same dialog object is used again after this, so the result must change from rejected
        // to accepted at the next click.
        dialog.reject();
        EXPECT_TRUE(sheets_->calls.empty()) << "closing creates nothing";

        dialog.findChild<QCommandLinkButton*>("newItem1")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    ASSERT_EQ(sheets_->calls.size(), 1u) << "the mailing list's sheet opened at the click";
    EXPECT_TRUE(sheets_->calls[0].second);
    // The list can still be fetched by its index after the cancel. It is marked as deleted, not
    // removed, and the view's model leaves it out.
    const DataLayer::CMailingList created = lists_.GetAt(sheets_->calls[0].first);
    EXPECT_FALSE(created.IsAutoresponder());
    EXPECT_TRUE(created.IsDeleted()) << "the sheet was cancelled";
    EXPECT_EQ(listView.Model().rowCount(), 0);
}

// A kind's button sizes itself by its description as laid out in lines, and draws it broken at
// the text's own line ends: the two must agree, or the button cuts the last lines of a
// description of two paragraphs (the mailing list's).
TEST_F(NewItemTest, EveryKindsDescriptionIsMeasuredAsItIsDrawn)
{
    CMailListView listView(lists_, sheets_, nullptr);
    CNewItemEditor editor;
    for (const auto& kind : listView.GetNewItemKinds())
        editor.AddItem(kind);
    editor.AddItem(MakeNewBroadcast([] {}));
    CNewItemDialog dialog(editor, nullptr);
    // Both ways of counting lines use this one width, otherwise a difference could come from the
    // wrapping alone.
    constexpr int kWidth = 300;
    for (int index = 0; index < 3; ++index) {
        const auto* link = dialog.findChild<QCommandLinkButton*>(QString("newItem%1").arg(index));
        ASSERT_NE(link, nullptr);
        SCOPED_TRACE(link->text().toStdString());
        // QTextLayout takes the text as a single paragraph and doesn't break at "\n", only at a
        // line separator character. QFontMetrics with word wrap does break at "\n", so a
        // description with plain line ends would give fewer lines here than are drawn.
        QTextLayout measured(link->description(), link->font());
        measured.beginLayout();
        int measuredLines = 0;
        // createLine() returns an invalid line once the text is used up. The width has to be set
        // before the next call, as it decides where the next line starts.
        for (QTextLine line = measured.createLine(); line.isValid(); line = measured.createLine()) {
            line.setLineWidth(kWidth);
            ++measuredLines;
        }
        measured.endLayout();
        const QFontMetrics metrics(link->font());
        const int drawnLines =
            metrics.boundingRect(QRect(0, 0, kWidth, 10000), Qt::TextWordWrap, link->description())
                .height() /
            metrics.lineSpacing();
        EXPECT_EQ(measuredLines, drawnLines);
        // With a single line the two counts would agree whatever the line ends are, so the
        // comparison needs descriptions that wrap or break.
        EXPECT_GT(drawnLines, 1) << "a description longer than a line";
    }
}

} // namespace
