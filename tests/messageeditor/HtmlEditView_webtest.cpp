// The browser body of the message editor, under a display: a newsletter opened and saved without
// edits keeps every element, attribute and style rule and its pictures as related parts, bold on
// a selection changes only the selected text, the font box names the family the body is drawn
// with, and switching the format leaves the window where it is.
#include "browserviews/HtmlEditView.h"
#include "deliverydaemon/ComposerRecipients.h"
#include "messageeditor/EditorCommands.h"
#include "messageeditor/MessageEditorWindow.h"
#include "support/TestSupport.h"

#include "../controls/QtTestApplication.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFontComboBox>
#include <QTimer>
#include <QWebEngineSettings>
#include <QWindow>

#include <regex>
#include <string>

namespace {

using Composer = CMimeMessageComposer;

// Elements with their attributes (sorted by the parser's order, which keeps the source order)
// and the text of style blocks, one line each; "cid:" references stand for any picture part.
void Describe(xmlNode* node, int depth, std::string& out)
{
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            out += std::string(depth * 2, ' ') + reinterpret_cast<const char*>(node->name);
            for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
                xmlChar* value = xmlNodeListGetString(node->doc, attribute->children, 1);
                std::string text = value ? reinterpret_cast<const char*>(value) : "";
                xmlFree(value);
                if (text.rfind("cid:", 0) == 0)
                    text = "cid:";
                out += std::string(" ") + reinterpret_cast<const char*>(attribute->name) + "=\"" +
                       text + "\"";
            }
            out += "\n";
            Describe(node->children, depth + 1, out);
        } else if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) &&
                   node->parent && xmlStrcmp(node->parent->name, BAD_CAST "style") == 0) {
            const std::string css = reinterpret_cast<const char*>(node->content);
            out += std::regex_replace(css, std::regex("\\s+"), " ") + "\n";
        }
    }
}

std::string Tree(const std::string& html)
{
    htmlDocPtr document = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr,
                                         "utf-8", HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    std::string out;
    if (document)
        Describe(xmlDocGetRootElement(document), 0, out);
    xmlFreeDoc(document);
    return out;
}

class NoHost : public CMessageEditorWindow::Host {
public:
    void OnCommit(Composer&, CMessageEditorWindow&) override {}
    void OnClose(CMessageEditorWindow&) override {}
    std::shared_ptr<CDataFieldsEnumerator> GetDataFields() override { return nullptr; }
    void OnTestMailing(Composer&, CMessageEditorWindow&) override {}
    bool CanTestMailing() override { return false; }
};

TEST(HtmlEditView, ANewsletterSavedWithoutEditsKeepsItsTreeAndPictures)
{
    Composer newsletter;
    const std::filesystem::path folder = testsupport::FixturePath("messageeditor");
    newsletter.SetHtmlBody(testsupport::ReadFileBytes(folder / "newsletter.htm"), folder);
    const std::string before = newsletter.GetBody();
    ASSERT_EQ(before.find("src=\"masthead.png\""), std::string::npos)
        << "the pictures are parts, not file references";

    NoHost host;
    CMessageEditorWindow window(0, &host, newsletter, nullptr);
    window.show();
    ASSERT_EQ(window.GetEditorMode(), 0);
    window.StoreToComposer();
    const std::string after = window.GetComposer().GetBody();

    const std::string tree = Tree(before);
    ASSERT_NE(tree.find("cellpadding=\"12\""), std::string::npos) << tree;
    ASSERT_NE(tree.find(".masthead { background-color: #2e7d32;"), std::string::npos) << tree;
    EXPECT_EQ(Tree(after), tree);
    const std::string text = window.GetComposer().GetMessage().GetText();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n') > 0, true);
    std::size_t pictures = 0;
    for (std::size_t at = text.find("Content-Type: image/png"); at != std::string::npos;
         at = text.find("Content-Type: image/png", at + 1))
        ++pictures;
    EXPECT_EQ(pictures, 2u);
    EXPECT_EQ(text.find("file:"), std::string::npos) << "no picture left as a file reference";
}

TEST(HtmlEditView, BoldOnASelectionChangesOnlyThatText)
{
    const std::filesystem::path folder = testsupport::MakeScratchFolder("bold");
    testsupport::WriteFileBytes(folder / "page.htm",
                                "<!DOCTYPE html><html><head></head><body><p>one two three</p>"
                                "</body></html>");
    CHtmlEditView view;
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(view.LoadPage(folder / "page.htm"));
    ASSERT_TRUE(view.RunScript("var text = document.querySelector('p').firstChild;"
                               "var range = document.createRange();"
                               "range.setStart(text, 4); range.setEnd(text, 7);"
                               "getSelection().removeAllRanges(); getSelection().addRange(range);"
                               "true"));
    EXPECT_FALSE(view.QueryCommandState("bold"));
    ASSERT_TRUE(view.ExecCommand("bold"));
    EXPECT_TRUE(view.QueryCommandState("bold"));
    const std::optional<std::string> html = view.GetHtml();
    ASSERT_TRUE(html);
    EXPECT_NE(html->find("<p>one <b>two</b> three</p>"), std::string::npos) << *html;
    EXPECT_EQ(html->rfind("<!DOCTYPE html>", 0), 0u) << *html;
}

// Without a caret the box shows the body's default family, with one the family of the text there,
// a family that is not installed passed over as the browser passes it over.
TEST(HtmlEditView, TheFontBoxNamesTheFamilyTheBodyIsDrawnWith)
{
    Composer page;
    page.SetHtmlBody("<html><body><p>Plain</p><p id=\"code\" style=\"font-family: "
                     "'No Such Family', monospace\">Code</p></body></html>",
                     testsupport::MakeScratchFolder("fonts"));
    NoHost host;
    CMessageEditorWindow window(0, &host, page, nullptr);
    window.show();
    ASSERT_EQ(window.GetEditorMode(), 0);
    auto* view = dynamic_cast<CHtmlEditView*>(window.GetHtmlEditor());
    ASSERT_NE(view, nullptr);
    const QWebEngineSettings* settings = view->page()->settings();
    const QFontComboBox* box = window.GetToolbars().FontCombo();
    EXPECT_EQ(box->currentText().toStdString(),
              settings->fontFamily(QWebEngineSettings::StandardFont).toStdString());

    ASSERT_TRUE(view->RunScript("var range = document.createRange();"
                                "range.setStart(document.getElementById('code').firstChild, 2);"
                                "getSelection().removeAllRanges(); getSelection().addRange(range);"
                                "true"));
    window.GetCommands().RefreshFontBoxes();
    EXPECT_EQ(box->currentText().toStdString(),
              settings->fontFamily(QWebEngineSettings::FixedFont).toStdString());
}

// The first browser body must not make Qt recreate the shown window, which the window manager
// would then place anew.
TEST(HtmlEditView, SwitchingTheFormatLeavesTheWindowWhereItIs)
{
    NoHost host;
    CMessageEditorWindow window(0, &host, nullptr);
    window.show();
    ASSERT_EQ(window.GetEditorMode(), 1);
    QCoreApplication::processEvents();
    QWindow* const shown = window.windowHandle();
    const WId native = window.winId();
    const QRect place = window.geometry();
    for (int format : {0, 1, 0}) {
        SCOPED_TRACE(format);
        window.GetCommands().SwitchFormat(format);
        ASSERT_EQ(window.GetEditorMode(), format);
        QCoreApplication::processEvents();
        EXPECT_EQ(window.windowHandle(), shown);
        EXPECT_EQ(window.winId(), native);
        EXPECT_EQ(window.geometry(), place);
    }
}

} // namespace

// A page whose refresh names a local file or a web address, opened in the editor and saved after
// the refresh had time to fire: the body is the page as written, never what the refresh names.
TEST(HtmlEditView, ARefreshInThePageNeverReplacesTheBody)
{
    const std::filesystem::path folder = testsupport::MakeScratchFolder("refresh");
    testsupport::WriteFileBytes(folder / "secret.txt", "private key material");
    struct Case {
        const char* name;
        std::string target;
    };
    const Case cases[] = {
        {"local file", "file://" + (folder / "secret.txt").string()},
        {"relative file", "secret.txt"},
        {"web address", "http://127.0.0.1:9/"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Composer page;
        page.SetHtmlBody("<html><head><meta http-equiv=\"refresh\" content=\"0;url=" + test.target +
                             "\"></head><body><p>Written by hand</p></body></html>",
                         folder);
        NoHost host;
        CMessageEditorWindow window(0, &host, page, nullptr);
        window.show();
        ASSERT_EQ(window.GetEditorMode(), 0);
        QEventLoop wait;
        QTimer::singleShot(1500, &wait, &QEventLoop::quit);
        wait.exec();
        window.StoreToComposer();
        const std::string body = window.GetComposer().GetBody();
        EXPECT_NE(body.find("Written by hand"), std::string::npos) << body;
        EXPECT_EQ(body.find("private key material"), std::string::npos) << body;
    }
}
