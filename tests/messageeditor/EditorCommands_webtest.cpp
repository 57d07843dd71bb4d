// The editor's link and picture commands on the browser body, under a display: a link made at a
// bare caret, a merge-variable target offered back unchanged and retargeted, and a picture that
// becomes a part of the message.
#include "browserviews/HtmlEditView.h"
#include "deliverydaemon/ComposerRecipients.h"
#include "messageeditor/FileChooser.h"
#include "messageeditor/InsertDialogs.h"
#include "messageeditor/MessageEditorWindow.h"
#include "support/TestSupport.h"
#include "utility/runtime/MessageBox.h"

#include "../controls/QtTestApplication.h"

#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using Composer = CMimeMessageComposer;

// Ignores what the window reports and offers no data fields, which is enough for commands that
// work on the body alone.
class NoHost : public CMessageEditorWindow::Host {
public:
    void OnCommit(Composer&, CMessageEditorWindow&) override {}
    void OnClose(CMessageEditorWindow&) override {}
    std::shared_ptr<CDataFieldsEnumerator> GetDataFields() override { return nullptr; }
    void OnTestMailing(Composer&, CMessageEditorWindow&) override {}
    bool CanTestMailing() override { return false; }
};

std::vector<std::string> boxes;
// Records each box and presses OK. The picture test needs the list to stay empty, which shows that
// the command raised no complaint.
int CountBox(MessageBoxRequest& request)
{
    boxes.push_back(request.mainInstruction);
    return IDOK;
}

// Answers the next Hyperlink dialog: the target it offered is kept, the new one typed in. The
// command waits for the page before it opens the dialog, so the dialog is looked for until it
// shows.
void AnswerLinkDialog(std::string& offered, const std::string& typed, bool accept)
{
    // On the heap because this function returns long before the dialog shows. The timer stops and
    // deletes itself once it has found the dialog. `offered` is held by reference and must live
    // until then, while `typed` is copied.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, &offered, typed, accept] {
        auto* dialog = dynamic_cast<CInsertLinkDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        auto* url = dialog->findChild<QLineEdit*>("url");
        offered = url->text().toStdString();
        url->setText(QString::fromStdString(typed));
        // With `accept` false the new target is still typed in first, so the test shows that
        // Cancel throws it away.
        accept ? dialog->accept() : dialog->reject();
    });
    poll->start(20);
}

class EditorCommandsWeb : public testing::Test {
protected:
    void SetUp() override
    {
        boxes.clear();
        SetMessageBoxHook(&CountBox);
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        SetFileChooserHook({});
    }

    void Open(const std::string& body)
    {
        CMessage message;
        message.SetBody("<html><body>" + body + "</body></html>", true);
        window_ = std::make_unique<CMessageEditorWindow>(
            0, &host_, Composer(message, Composer::RecipientEmailAddressList("a@example.org")),
            nullptr);
        window_->show();
        ASSERT_EQ(window_->GetEditorMode(), 0);
        // The cast checks that this really is the browser body, on which the scripts below depend.
        view_ = dynamic_cast<CHtmlEditView*>(window_->GetHtmlEditor());
        ASSERT_NE(view_, nullptr);
    }
    // Puts the selection into the first text of the element, from `start` to `end`.
    void Select(const char* selector, int start, int end)
    {
        // The element's first child must be a text node, because the offsets count characters in
        // it; equal offsets leave a bare caret. The script ends in `true` so that a successful run
        // gives back a value to check.
        ASSERT_TRUE(view_->RunScript(
            QString("var t = document.querySelector('%1').firstChild;"
                    "var r = document.createRange(); r.setStart(t, %2); r.setEnd(t, %3);"
                    "getSelection().removeAllRanges(); getSelection().addRange(r); true")
                .arg(selector)
                .arg(start)
                .arg(end)));
    }
    // A failed read gives an empty string, so the searches in it fail instead of the test
    // crashing.
    std::string Html() { return view_->GetHtml().value_or(""); }

    NoHost host_;
    // Declared after host_, so it is destroyed first and the host pointer it was given stays valid
    // to the end.
    std::unique_ptr<CMessageEditorWindow> window_;
    // Belongs to window_ and is replaced with it on each Open().
    CHtmlEditView* view_ = nullptr;
};

TEST_F(EditorCommandsWeb, ALinkAtABareCaretIsTheAddressAndTheCaretGoesAfterIt)
{
    Open("<p>See </p>");
    // "See " is four characters long, so this is a caret at the end of the text with nothing
    // selected.
    Select("p", 4, 4);
    // Starts as a value the dialog would not offer, so finding it empty proves that the dialog was
    // opened and had no target yet.
    std::string offered = "unset";
    AnswerLinkDialog(offered, "http://example.org/?a=1&b=2", true);
    window_->GetCommands().InsertLink();
    EXPECT_EQ(offered, "");
    // The ampersand is escaped in both the address and the visible text, while the caret check
    // below reads it back as a plain "&".
    EXPECT_NE(Html().find("<p>See <a href=\"http://example.org/?a=1&amp;b=2\">"
                          "http://example.org/?a=1&amp;b=2</a></p>"),
              std::string::npos)
        << Html();
    // The caret: collapsed, with everything of the paragraph before it.
    const std::optional<QVariant> before = view_->RunScript(
        "var s = getSelection(); var r = document.createRange();"
        "r.setStartBefore(document.querySelector('p')); r.setEnd(s.focusNode, s.focusOffset);"
        "s.isCollapsed ? r.toString() : 'not collapsed'");
    ASSERT_TRUE(before);
    EXPECT_EQ(before->toString(), "See http://example.org/?a=1&b=2");
}

TEST_F(EditorCommandsWeb, AMergeVariableTargetIsOfferedUnchangedAndCanBeRetargeted)
{
    Open("<p><a href=\"$(LINK: news)\">our news</a> today</p>");
    // Selects only "ur" inside "our news": the command must still find the whole link and offer
    // its target.
    Select("a", 1, 3);
    std::string offered;
    AnswerLinkDialog(offered, "ignored", false);
    window_->GetCommands().InsertLink();
    EXPECT_EQ(offered, "$(LINK: news)");
    EXPECT_NE(Html().find("href=\"$(LINK: news)\">our news</a>"), std::string::npos) << Html();

    // Now the full eight characters of the link's text; the target must change while the text and
    // the words after it stay.
    Select("a", 0, 8);
    AnswerLinkDialog(offered, "$(LINK: events)", true);
    window_->GetCommands().InsertLink();
    EXPECT_NE(Html().find("href=\"$(LINK: events)\">our news</a> today"), std::string::npos)
        << Html();
}

TEST_F(EditorCommandsWeb, AnInsertedPictureBecomesAPartOfTheMessage)
{
    const std::filesystem::path folder = testsupport::MakeScratchFolder("picture");
    const std::filesystem::path picture =
        testsupport::FixturePath("messageeditor") / "masthead.png";
    Open("<p>Logo: </p>");
    // "Logo: " has six characters, so the picture goes in at the end of the paragraph.
    Select("p", 6, 6);
    SetFileChooserHook([picture](FileChoice choice) {
        EXPECT_EQ(choice, FileChoice::Picture);
        return picture;
    });
    window_->GetCommands().InsertPicture();
    EXPECT_TRUE(boxes.empty());
    // Brings the edited page into the composer; the checks below read the composer's message and
    // not the browser's page.
    window_->StoreToComposer();
    const std::string text = window_->GetComposer().GetMessage().GetText();
    EXPECT_NE(text.find("Content-Type: image/png"), std::string::npos);
    EXPECT_NE(window_->GetComposer().GetBody().find("<img src=\"cid:"), std::string::npos)
        << window_->GetComposer().GetBody();
}

} // namespace
