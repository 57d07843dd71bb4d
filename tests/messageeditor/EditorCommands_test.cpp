// The editor's commands over a stand-in HTML body: message files by extension, the format
// switch, Insert Table through the property dialog, the attachments dialog and the message
// options, each on real files in a scratch folder.
#include "controls/MessageEdit.h"
#include "deliverydaemon/ComposerRecipients.h"
#include "engine/DataFieldsEnumerator.h"
#include "messageeditor/AttachmentsDialog.h"
#include "messageeditor/FileChooser.h"
#include "messageeditor/InsertDialogs.h"
#include "messageeditor/MessageOptionsDialog.h"
#include "messageeditor/PropertyDialog.h"
#include "utility/files/TextFile.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/ZqkException.h"

#include "support/TestSupport.h"
#include "TextHtmlEditor.h"

#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using Composer = CMimeMessageComposer;

namespace {

// A 1x1 GIF.
const char kGif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01"
                    "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;";

// A host that ignores commit and close, offers no data fields and allows no test mailing, so what
// a test sees comes from the window and its commands alone.
class NoFieldsHost : public CMessageEditorWindow::Host {
public:
    void OnCommit(Composer&, CMessageEditorWindow&) override {}
    void OnClose(CMessageEditorWindow&) override {}
    std::shared_ptr<CDataFieldsEnumerator> GetDataFields() override { return {}; }
    void OnTestMailing(Composer&, CMessageEditorWindow&) override {}
    bool CanTestMailing() override { return false; }
};

// One message box as the hook received it; `details` is where the commands name the files they
// left out.
struct Box {
    std::string title;
    std::string details;
};
// The answer and the record are globals because AnswerBox is a plain function with no object to
// keep them in. SetUp resets both, so no test sees the boxes or the answer of the one before.
int boxAnswer = IDYES;
std::vector<Box> boxes;
// Takes the place of the real box: it records the request and answers at once, so a command that
// asks something never waits for a person.
int AnswerBox(MessageBoxRequest& request)
{
    boxes.push_back({request.mainInstruction, request.details});
    return boxAnswer;
}

// Lets a test compare all the boxes at once, in the order they came up, so an extra box fails it
// as surely as a missing one.
std::vector<std::string> Titles()
{
    std::vector<std::string> titles;
    for (const Box& box : boxes)
        titles.push_back(box.title);
    return titles;
}

// Acts on the dialog the next modal run shows, then lets the run go on.
template <typename Dialog>
void WhenShown(std::function<void(Dialog&)> act)
{
    // The timer fires only when an event loop runs, which is the loop of the dialog opened next.
    // WhenShown must therefore be called before the command that opens the dialog, and `act` has
    // to close the dialog or the command never returns.
    QTimer::singleShot(0, [act] {
        auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

class EditorCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testsupport::MakeScratchFolder("commands");
        boxes.clear();
        boxAnswer = IDYES;
        SetMessageBoxHook(&AnswerBox);
    }
    // The hooks are global and would otherwise stay in place for the tests that follow.
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        SetFileChooserHook({});
    }

    std::unique_ptr<CMessageEditorWindow> Window(const CMessage& message,
                                                 const std::string& to = "ann@example.org")
    {
        auto window = std::make_unique<CMessageEditorWindow>(
            0, &host_, Composer(message, Composer::RecipientEmailAddressList(to)), nullptr,
            TextEditors());
        window->Initialize();
        return window;
    }

    // Writes the same GIF bytes whatever extension the name has. The name may hold a subfolder, as
    // in "site/in.gif", which the test creates first.
    fs::path Picture(const std::string& name)
    {
        const fs::path path = folder_ / name;
        // The length is given because the data holds zero bytes, at which a plain C string would
        // end; the 1 taken off is the literal's own closing zero.
        SaveStringToFile(std::string(kGif, sizeof kGif - 1), path);
        return path;
    }

    fs::path folder_;
    NoFieldsHost host_;
};

CMessage HtmlMessage(const std::string& body)
{
    CMessage message;
    message.SetFrom("club@example.org");
    message.SetSubject("News");
    message.SetBody("<html><body>" + body + "</body></html>", true);
    return message;
}

TEST_F(EditorCommandsTest, SaveAsAndOpenGoByTheExtensionWhateverItsCase)
{
    Picture("logo.gif");
    CMessage start = HtmlMessage("<p>Hello</p>");
    Composer withPicture(start);
    // The folder is where the relative "logo.gif" is looked up, so the message starts out with the
    // picture embedded.
    withPicture.SetHtmlBody("<html><body><p>Hello</p><img src=\"logo.gif\"></body></html>",
                            folder_);
    const std::unique_ptr<CMessageEditorWindow> window =
        Window(withPicture.GetMessage(), "ann@example.org");

    // `name` is what SaveFile is given and `written` the file that must appear. "e" has no
    // extension and becomes "e.eml", while "d.doc" has an unknown one and is refused rather than
    // renamed. `bodyHas` is looked for after the file is opened again: "cid:" shows that the
    // picture came back as a part, which plain text cannot hold.
    const struct {
        const char* name;
        const char* written; // empty: nothing written, the error box instead
        const char* bodyHas;
    } cases[] = {
        {"a.EML", "a.EML", "cid:"},
        {"b.Htm", "b.Htm", "cid:"},
        {"c.txt", "c.txt", "Hello"},
        {"d.doc", "", ""},
        {"e", "e.eml", "cid:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        window->GetCommands().SaveFile(folder_ / c.name);
        if (!*c.written) {
            EXPECT_EQ(Titles(), std::vector<std::string>{"Unrecognized file type."});
            EXPECT_FALSE(fs::exists(folder_ / c.name));
            // The refused save left no file, so one is made under that name to try opening it; the
            // second box is that refusal.
            window->GetCommands().OpenFile(Picture(c.name));
            EXPECT_EQ(boxes.size(), 2u);
            continue;
        }
        ASSERT_TRUE(fs::exists(folder_ / c.written));
        EXPECT_TRUE(boxes.empty());

        // Another window with another recipient: the body must come from the file, while the To
        // field stays with bob.
        const std::unique_ptr<CMessageEditorWindow> other =
            Window(HtmlMessage("<p>Other</p>"), "bob@example.org");
        other->GetCommands().OpenFile(folder_ / c.written);
        EXPECT_TRUE(boxes.empty());
        EXPECT_NE(other->GetComposer().GetBody().find(c.bodyHas), std::string::npos);
        EXPECT_EQ(Child<QLineEdit>(*other, "to")->text(), "bob@example.org");
    }
    // A saved page keeps its pictures in a folder named after it, "b.Htm" giving "b_files".
    EXPECT_TRUE(fs::exists(folder_ / "b_files" / "logo.gif"));
}

TEST_F(EditorCommandsTest, SaveAsStopsWhenTheBodyCannotBeReadBack)
{
    const std::unique_ptr<CMessageEditorWindow> window = Window(HtmlMessage("<p>Hi</p>"));
    TextHtmlEditor::unreadable = true;
    window->GetCommands().SaveFile(folder_ / "x.eml");
    TextHtmlEditor::unreadable = false;
    EXPECT_EQ(Titles(), std::vector<std::string>{"The message could not be saved."});
    EXPECT_FALSE(fs::exists(folder_ / "x.eml"));
}

TEST_F(EditorCommandsTest, APageEmbedsOnlyFilesOfItsOwnFolderAndNamesTheRest)
{
    fs::create_directories(folder_ / "site");
    SaveStringToFile("secret", folder_ / "secret.txt");
    Picture("site/in.gif");
    // Three kinds of reference: a file beside the page, one reached by going up out of its folder,
    // and an absolute path. Only the first may be embedded.
    SaveStringToFile("<html><body><img src=\"in.gif\"><img src=\"../secret.txt\">"
                     "<img src=\"/etc/passwd\"></body></html>",
                     folder_ / "site" / "page.html");
    const std::unique_ptr<CMessageEditorWindow> window = Window(HtmlMessage("<p>Hi</p>"));
    window->GetCommands().OpenFile(folder_ / "site" / "page.html");

    // One box names both refused files; they do not get a box each.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].details.find("../secret.txt"), std::string::npos);
    EXPECT_NE(boxes[0].details.find("/etc/passwd"), std::string::npos);
    const CMessage& message = window->GetComposer().GetMessage();
    EXPECT_EQ(message.GetText().find("c2VjcmV0"), std::string::npos) << "secret, base64";
    EXPECT_NE(window->GetComposer().GetBody().find("cid:"), std::string::npos);

    // Saving warns of nothing the opening warned of already, only of what is new since.
    window->GetCommands().SaveFile(folder_ / "page.eml");
    EXPECT_EQ(boxes.size(), 1u);
    auto* body = dynamic_cast<TextHtmlEditor*>(window->GetHtmlEditor());
    ASSERT_NE(body, nullptr);
    // The new reference goes in behind the opened page's text, so the second save meets both the
    // old refused paths and one it has not seen.
    body->html += "<img src=\"/etc/shadow\">";
    window->GetCommands().SaveFile(folder_ / "page.eml");
    ASSERT_EQ(boxes.size(), 2u);
    // Naming the old path again would mean that the warnings already given had been forgotten.
    EXPECT_EQ(boxes[1].details.find("/etc/passwd"), std::string::npos) << boxes[1].details;
    EXPECT_NE(boxes[1].details.find("/etc/shadow"), std::string::npos) << boxes[1].details;
}

// The body's page lies in the window's own folder: saving takes the pictures there and the ones
// the person picked, wherever those lie; any other file stays a reference that the warning names.
TEST_F(EditorCommandsTest, SavingEmbedsOnlyThePagesOwnAndPickedFilesAndNamesTheRest)
{
    const std::unique_ptr<CMessageEditorWindow> window = Window(HtmlMessage("<p>Hi</p>"));
    auto* body = dynamic_cast<TextHtmlEditor*>(window->GetHtmlEditor());
    ASSERT_NE(body, nullptr);
    // Both pictures lie in the same folder outside the page's own, so being picked is all that
    // sets them apart.
    const fs::path picked = Picture("chosen.gif");
    const fs::path unpicked = Picture("other.gif");
    SaveStringToFile("body { color: red; }", folder_ / "secret.css");
    // Lies in the page's own folder but holds text, so it must be refused for its content and not
    // for its place.
    SaveStringToFile("my notes", window->GetTempFolder() / "fake.png");
    SetFileChooserHook([picked](FileChoice) { return picked; });
    const std::string before = body->html;
    window->GetCommands().InsertPicture();
    // Takes whatever lies past the old length, so it holds the new tag only if the picture was
    // added at the end; the assertion below checks that.
    const std::string inserted = body->html.substr(before.size());
    ASSERT_NE(inserted.find("<img"), std::string::npos);
    const std::string refusedHtml = "<img src=\"" + unpicked.string() +
                                    "\"><img src=\"fake.png\"><link rel=stylesheet href=\"" +
                                    (folder_ / "secret.css").string() + "\">";
    // The page now refers to the picked picture twice, through the tag the command inserted and by
    // its original path, followed by the three references that must be refused.
    body->html = "<html><body><p>Hi</p>" + inserted + "<img src=\"" + picked.string() + "\">" +
                 refusedHtml + "</body></html>";

    window->GetCommands().SaveFile(folder_ / "out.eml");

    ASSERT_EQ(Titles(), std::vector<std::string>{"Some files were left out of the message."});
    const std::string& details = boxes[0].details;
    // The path appears twice in the expected text: once as the entry's name and once inside the
    // reason.
    EXPECT_NE(details.find(unpicked.string() + ": The picture \"" + unpicked.string() +
                           "\" lies outside the page's folder."),
              std::string::npos)
        << details;
    EXPECT_NE(details.find("fake.png: "), std::string::npos) << details;
    EXPECT_NE(details.find("not an image"), std::string::npos) << details;
    EXPECT_NE(details.find("secret.css: The style sheet"), std::string::npos) << details;
    EXPECT_EQ(details.find("chosen.gif"), std::string::npos) << details;

    const std::string html = window->GetComposer().GetBody();
    // Refused references stay in the body exactly as written, neither removed nor emptied.
    EXPECT_NE(html.find("src=\"" + unpicked.string() + "\""), std::string::npos) << html;
    EXPECT_NE(html.find("src=\"fake.png\""), std::string::npos) << html;
    EXPECT_NE(html.find("href=\"" + (folder_ / "secret.css").string() + "\""), std::string::npos)
        << html;
    EXPECT_EQ(html.find(picked.string()), std::string::npos) << "the picked file is embedded";
    const std::string saved = LoadStringFromFile(folder_ / "out.eml");
    // Counts the image parts by their header. Each search starts one character past the last hit,
    // so the loop moves on and ends at npos.
    std::size_t pictures = 0;
    for (std::size_t at = saved.find("Content-Type: image/gif"); at != std::string::npos;
         at = saved.find("Content-Type: image/gif", at + 1))
        ++pictures;
    EXPECT_EQ(pictures, 2u) << "the inserted copy and the picked file itself";
    EXPECT_EQ(saved.find("text/css"), std::string::npos);
}

TEST_F(EditorCommandsTest, TheFormatSwitchAsksOnlyWhenFormattingWouldBeLost)
{
    const std::unique_ptr<CMessageEditorWindow> empty = Window(HtmlMessage("  \n "));
    // Format 1 is plain text and 0 is HTML. The body holds only white space, so nothing can be
    // lost and no question is asked.
    empty->GetCommands().SwitchFormat(1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(empty->GetEditorMode(), 1);
    EXPECT_EQ(empty->GetToolbars().FormatCombo()->currentIndex(), 1);

    const std::unique_ptr<CMessageEditorWindow> kept = Window(HtmlMessage("<p>Keep <b>me</b></p>"));
    boxAnswer = IDNO;
    // The combo box is moved first, as it is when a person chooses from it. The answer No must
    // then set it back to 0 along with leaving the mode alone.
    kept->GetToolbars().FormatCombo()->setCurrentIndex(1);
    kept->GetCommands().SwitchFormat(1);
    EXPECT_EQ(Titles(), std::vector<std::string>{"Change format?"});
    EXPECT_EQ(kept->GetEditorMode(), 0);
    EXPECT_EQ(kept->GetToolbars().FormatCombo()->currentIndex(), 0);
    EXPECT_NE(kept->GetComposer().GetBody().find("<b>me</b>"), std::string::npos);

    // Goes the other way with characters that mean something in HTML: the text must arrive
    // escaped, not be read as markup.
    empty->GetTextEditor()->setPlainText("a < b & c");
    empty->GetCommands().SwitchFormat(0);
    EXPECT_EQ(empty->GetEditorMode(), 0);
    EXPECT_EQ(empty->windowTitle(), "News - Message (HTML)");
    const std::string html = empty->GetComposer().GetBody();
    EXPECT_NE(html.find("a &lt; b &amp; c"), std::string::npos) << html;
}

// The counts are read as typed: anything but a whole number of their range is refused at OK with
// the range, and nothing is inserted.
TEST_F(EditorCommandsTest, InsertTableBuildsTheTableFromTheDialogValues)
{
    const char* kRowsRefusal = "Number of Rows must be a whole number from 0 to 1000.";
    // A null `rows` leaves the dialog's default, which gives two rows of two cells. "0" is allowed
    // and gives a table without rows, and the blanks around " 1 " are ignored. "1 row" is no
    // number, 1001 is one over the limit, and 99999999999 would not fit a 32-bit integer; all
    // three get the same refusal.
    const struct {
        const char* rows;
        const char* inserted; // empty: refused
    } cases[] = {
        {nullptr, "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" "
                  "bgcolor=\"\"><tr><td></td><td></td></tr><tr><td></td><td></td></tr></table>"},
        {"0", "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" "
              "bgcolor=\"\"></table>"},
        {" 1 ", "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" "
                "bgcolor=\"\"><tr><td></td><td></td></tr></table>"},
        {"1 row", ""},
        {"1001", ""},
        {"99999999999", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows ? c.rows : "defaults");
        const std::unique_ptr<CMessageEditorWindow> window = Window(HtmlMessage(""));
        auto* body = dynamic_cast<TextHtmlEditor*>(window->GetHtmlEditor());
        // Emptied so that the body afterwards is exactly what the command inserted, which lets the
        // test compare whole strings.
        body->html.clear();
        const char* rows = c.rows;
        const bool refused = !*c.inserted;
        WhenShown<CPropertyDialog>([rows, refused, kRowsRefusal](CPropertyDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Insert Table");
            EXPECT_EQ(dialog.Grid()->rowCount(), 7);
            ShowActive(dialog);
            dialog.Grid()->setFocus(); // where a person types the value
            // Row 1 is Number of Rows, as the refusal shows, and column 1 holds the value.
            if (rows)
                dialog.Grid()->item(1, 1)->setText(rows);
            Child<QPushButton>(dialog, "ok")->click();
            // OK closes the dialog only when the value is taken, so being visible here means being
            // refused.
            EXPECT_EQ(dialog.isVisible(), refused);
            if (!refused)
                return;
            const CMessageTip* tip = dialog.MessageTip();
            EXPECT_EQ(tip ? tip->Message() : QString(), kRowsRefusal);
            EXPECT_EQ(dialog.Grid()->currentRow(), 1) << "the refused value is the current one";
            // Ends the modal run after a refusal, so that InsertTable() returns; it must then have
            // left the body empty.
            Child<QPushButton>(dialog, "cancel")->click();
        });
        window->GetCommands().InsertTable();
        EXPECT_EQ(body->html, c.inserted);
    }
    CPropertyDialog dialog("Any", nullptr);
    dialog.AddProperty("Width", "1");
    // Asking for a property that was never added is an error, not an empty value.
    EXPECT_THROW(dialog.GetPropertyValue("Height"), CZqkException);
}

class AttachmentsTest : public EditorCommandsTest {
protected:
    // Five files with different names, f0.bin to f4.bin, so the names left after a deletion tell
    // which ones went and in what order the rest stand.
    CMessage FiveAttachments()
    {
        CMessage message;
        message.SetBody("Body", false);
        for (int i = 0; i < 5; ++i) {
            const fs::path file = folder_ / ("f" + std::to_string(i) + ".bin");
            SaveStringToFile("data " + std::to_string(i), file);
            message.AddAttachment(file);
        }
        return message;
    }
    static std::vector<std::string> Names(const CMessage& message)
    {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < message.GetAttachmentCount(); ++i)
            names.push_back(message.GetAttachmentFileName(i));
        return names;
    }
    // Replaces the selection instead of adding to it, so each call states the whole set of chosen
    // rows.
    static void Select(QListWidget* list, std::initializer_list<int> rows)
    {
        list->clearSelection();
        for (int row : rows)
            list->item(row)->setSelected(true);
    }
};

TEST_F(AttachmentsTest, DeletingKeepsTheOthersInOrderAndMovesTheFocus)
{
    CMessage message = FiveAttachments();
    CAttachmentsDialog dialog(message, nullptr);
    auto* list = Child<QListWidget>(dialog, "attachments");
    auto* remove = Child<QPushButton>(dialog, "delete");
    ASSERT_EQ(list->count(), 5);
    EXPECT_FALSE(remove->isEnabled());

    // Two rows that are not neighbours. Deleting row 1 first moves f3.bin up to row 2, and a stale
    // index 3 would then hit f4.bin; the names kept below would show it.
    Select(list, {1, 3});
    EXPECT_TRUE(remove->isEnabled());
    boxAnswer = IDNO;
    // After No nothing is deleted and the rows remain selected, so the same call can be made again
    // with Yes.
    dialog.DeleteSelected();
    EXPECT_EQ(message.GetAttachmentCount(), 5u);
    boxAnswer = IDYES;
    dialog.DeleteSelected();
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Delete attachments?", "Delete attachments?"}));
    const std::vector<std::string> kept{"f0.bin", "f2.bin", "f4.bin"};
    EXPECT_EQ(Names(message), kept);
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), "f4.bin");

    CMessage again = FiveAttachments();
    CAttachmentsDialog last(again, nullptr);
    auto* lastList = Child<QListWidget>(last, "attachments");
    // The last two rows of five: no row is left at the deleted place, so the focus moves to the
    // new last one, row 2.
    Select(lastList, {3, 4});
    last.DeleteSelected();
    EXPECT_EQ(lastList->currentRow(), 2);

    boxes.clear();
    Select(lastList, {0});
    last.DeleteSelected();
    EXPECT_TRUE(boxes.empty()) << "one row goes without a question";
    EXPECT_EQ(Names(again), (std::vector<std::string>{"f1.bin", "f2.bin"}));
}

TEST_F(AttachmentsTest, AddedFilesCarryTheirPathAndTheReloadChoiceIsAHeader)
{
    CMessage message;
    message.SetBody("Body", false);
    // The header counts as "reload" by being there: even a value other than "Yes" ticks the box.
    message.SetHeader(kUpdateAttachmentsHeader, "whatever");
    const fs::path file = folder_ / "report.pdf";
    SaveStringToFile("%PDF", file);
    CAttachmentsDialog dialog(message, nullptr);
    auto* reload = Child<QCheckBox>(dialog, "reload");
    EXPECT_TRUE(reload->isChecked());

    // The chooser returns a folder, then an empty path as if cancelled, then a real file; only the
    // last may be attached.
    for (const fs::path& chosen : {folder_, fs::path(), file}) {
        SetFileChooserHook([chosen](FileChoice) { return chosen; });
        dialog.AddFile();
    }
    ASSERT_EQ(message.GetAttachmentCount(), 1u) << "a folder or nothing adds nothing";
    // The full path goes into a header of the attachment itself, while the list shows just the
    // file name.
    EXPECT_EQ(message.GetAttachment(0)->GetHeaderValue(kAttachmentPathHeader), file.string());
    EXPECT_EQ(Child<QListWidget>(dialog, "attachments")->item(0)->text(), "report.pdf");

    // Clicks take the box from ticked to clear, to ticked, to clear. Ticking writes "Yes" over the
    // old value, and clearing removes the header line altogether rather than leaving it empty.
    reload->click();
    EXPECT_EQ(message.GetHeader(kUpdateAttachmentsHeader), "");
    reload->click();
    EXPECT_EQ(message.GetHeader(kUpdateAttachmentsHeader), "Yes");
    reload->click();
    EXPECT_EQ(message.GetText().find(kUpdateAttachmentsHeader), std::string::npos);
}

TEST_F(EditorCommandsTest, MessageOptionsReadAndWriteTheirHeaders)
{
    // Priorities 1 and 5 have buttons of their own; none at all, or 2, shows as normal. The
    // tracking value is matched by case: "YES" ticks the box and "yes" does not.
    const struct {
        const char* priority;
        const char* tracking;
        const char* checkedButton;
        bool ticked;
    } cases[] = {
        {nullptr, "yes", "normal", false},
        {"1", "YES", "high", true},
        {"5", nullptr, "low", false},
        {"2", nullptr, "normal", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.priority ? c.priority : "none");
        CMessage message = HtmlMessage("<p>x</p>");
        if (c.priority)
            message.SetHeader("X-Priority", c.priority);
        if (c.tracking)
            message.SetHeader(kAddTrackingIdHeader, c.tracking);
        message.SetHeader(kReturnPathHeader, "bounce@example.org");
        Composer composer(message);
        const std::string before = composer.GetMessage().GetText();

        // Changes two settings and then rejects, so the comparison of the whole message text would
        // catch either one being written early.
        WhenShown<CMessageAdvancedDialog>([&](CMessageAdvancedDialog& dialog) {
            EXPECT_TRUE(Child<QRadioButton>(dialog, c.checkedButton)->isChecked());
            EXPECT_EQ(Child<QCheckBox>(dialog, "addTrackingId")->isChecked(), c.ticked);
            Child<QLineEdit>(dialog, "returnPath")->clear();
            Child<QRadioButton>(dialog, "high")->click();
            dialog.reject();
        });
        EditMessageOptions(composer, nullptr);
        EXPECT_EQ(composer.GetMessage().GetText(), before) << "Cancel changes nothing";

        // Accepts with only the return path cleared, so the other headers are rewritten from what
        // the dialog had read.
        WhenShown<CMessageAdvancedDialog>([](CMessageAdvancedDialog& dialog) {
            Child<QLineEdit>(dialog, "returnPath")->clear();
            dialog.accept();
        });
        EditMessageOptions(composer, nullptr);
        const CMessage& after = composer.GetMessage();
        // 1 and 5 come back as they were. A missing priority and 2 were both shown as normal, so
        // accepting writes 3 for them.
        EXPECT_EQ(after.GetHeader("X-Priority"),
                  std::to_string(c.priority && std::string(c.priority) != "2"
                                     ? std::stoi(c.priority)
                                     : 3));
        // "yes" was read as not ticked, so accepting the dialog drops that header.
        EXPECT_EQ(after.GetHeader(kAddTrackingIdHeader), c.ticked ? "YES" : "");
        EXPECT_EQ(after.GetText().find(kReturnPathHeader), std::string::npos);
    }
}

// The order matters to the test below, which picks by row: First-Name is row 0 and Email row 1.
class TwoFields : public CDataFieldsEnumerator {
public:
    TwoFields()
    {
        AddField("First-Name", "The first name.", categoryRecipient);
        AddField("Email", "The address.", categoryRecipient);
    }
};

TEST_F(EditorCommandsTest, TheFieldDialogInsertsOnlyAChosenFieldAtTheLinkCaret)
{
    // No enumerator at all is allowed: the list is empty and Insert stays disabled.
    CInsertDataFieldDialog none(nullptr, nullptr);
    EXPECT_EQ(Child<QListWidget>(none, "fields")->count(), 0);
    EXPECT_FALSE(Child<QPushButton>(none, "insert")->isEnabled());

    const auto fields = std::make_shared<TwoFields>();
    CInsertDataFieldDialog pick(fields, nullptr);
    auto* list = Child<QListWidget>(pick, "fields");
    list->setCurrentRow(1);
    EXPECT_TRUE(Child<QPushButton>(pick, "insert")->isEnabled());
    EXPECT_EQ(Child<QLabel>(pick, "description")->text(), "The address.");
    Child<QPushButton>(pick, "insert")->click();
    EXPECT_EQ(pick.GetInsertText(), "$(Email)");

    const struct {
        int selectFrom, selectLength;
        const char* result;
    } cases[] = {
        {-1, 0, "http://x.test/?to=$(First-Name)"},
        {14, 4, "http://x.test/$(First-Name)"},
    };
    for (const auto& c : cases) {
        CInsertLinkDialog link("http://x.test/?to=", fields, nullptr);
        auto* url = Child<QLineEdit>(link, "url");
        if (c.selectFrom >= 0)
            url->setSelection(c.selectFrom, c.selectLength);
        else
            url->end(false);
        // The field dialog opens on top of the link dialog when the button is clicked, so its
        // answer is arranged first.
        WhenShown<CInsertDataFieldDialog>([](CInsertDataFieldDialog& dialog) {
            Child<QListWidget>(dialog, "fields")->setCurrentRow(0);
            Child<QPushButton>(dialog, "insert")->click();
        });
        Child<QPushButton>(link, "insertField")->click();
        EXPECT_EQ(link.GetUrl(), c.result);
    }
}

TEST_F(EditorCommandsTest, PasteIntoAPlainTextBodyTakesOnlyTheText)
{
    CMessage message;
    message.SetBody("", false);
    const std::unique_ptr<CMessageEditorWindow> window = Window(message);
    auto* data = new QMimeData;
    // Both forms are offered, as a browser would do, so the test shows which one the plain body
    // takes.
    data->setHtml("<b>bold</b> words");
    data->setText("bold words");
    // The clipboard takes ownership of the data, so nothing here deletes it.
    QApplication::clipboard()->setMimeData(data);
    window->GetTextEditor()->setFocus();
    window->GetCommands().Clipboard("paste");
    EXPECT_EQ(window->GetTextEditor()->toPlainText(), "bold words");
}

} // namespace
