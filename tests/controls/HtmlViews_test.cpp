// The HTML view with its resources and links, the log pane, and the match preview.
#include "controls/AltChordKeys.h"
#include "controls/HTMLayoutCtrl.h"
#include "controls/MatchPreviewCtrl.h"
#include "utility/runtime/LastError.h"

#include "QtTestApplication.h"

#include <QImage>
#include <QKeyEvent>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(HtmlViewTest, ResourceNamesMapToTheirTypeAndEmptyResourcesAreDropped)
{
    CHTMLayoutCtrl view;
    const std::map<std::pair<QString, QString>, QByteArray> resources{
        {{"HTML", "page"}, "<p>page</p>"},
        {{"BITMAP", "logo"}, "bitmap bytes"},
        {{"SKIN", "dark"}, "skin bytes"},
        {{"ICON", "blank"}, ""},
    };
    // The source tells absent from empty: nullopt means that there is no such resource, while
    // "blank" is found with zero bytes. The view must turn both into an invalid QVariant.
    view.SetResourceSource(
        [&](const QString& type, const QString& name) -> std::optional<QByteArray> {
            auto found = resources.find({type, name});
            if (found == resources.end())
                return std::nullopt;
            return found->second;
        });
    // A name splits at its extension into resource name and type: "logo.bitmap" asks for BITMAP
    // and logo. The map's keys are upper case, so "dark.Skin" is found only if the type is raised
    // to upper case first. HTML is expected back as a QString, other types as raw bytes.
    const struct {
        const char* uri;
        QVariant expected;
    } cases[] = {
        {"page", QString("<p>page</p>")},         // no extension: an HTML resource
        {"page.html", QString("<p>page</p>")},
        {"logo.bitmap", QByteArray("bitmap bytes")}, // any case of the type
        {"dark.Skin", QByteArray("skin bytes")},     // a custom type
        {"blank.ICON", QVariant()},                  // size 0: dropped
        {"missing.png", QVariant()},                 // no such resource, no such program file
        {"../etc/passwd", QVariant()},
        {"file:///etc/passwd", QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(view.LoadResourceData(QUrl(c.uri)), c.expected);
    }
}

TEST(HtmlViewTest, OnlyWebAndMailLinksAreOpened)
{
    // None of these is a web or mail address, so OpenLink has to answer false for each.
    for (const char* address : {"javascript:alert(1)", "file:///etc/passwd", "ftp://example.org/",
                                "data:text/html,<b>x</b>"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(CHTMLayoutCtrl::OpenLink(QUrl(address)));
    }
    CHTMLayoutCtrl view;
    view.LoadHtml("<a href=\"javascript:alert(1)\">run</a>");
    const QUrl before = view.source();
    // Emitting the signal stands in for a click, so the test needs no layout and no mouse
    // position.
    Q_EMIT view.anchorClicked(QUrl("javascript:alert(1)"));
    EXPECT_EQ(view.source(), before) << "a click never navigates the view itself";
}

TEST(HtmlViewTest, AltWithALinksAccessKeyFollowsThatLink)
{
    InstallAltChordFilter(); // as in the program: an Alt chord comes without its text
    CHTMLayoutCtrl view;
    // The first link's attribute only ends in "accesskey" and must not count; the second is
    // written in capitals with single quotes and must. A search for the bare word, or one that
    // heeds case, would fail here.
    view.LoadHtml("<p><a data-accesskey=\"x\" href=\"javascript:none\">n</a> "
                  "<a href='javascript:save' ACCESSKEY='S'>Save</a></p>");
    std::vector<QString> followed;
    QObject::connect(&view, &QTextBrowser::anchorClicked,
                     [&](const QUrl& url) { followed.push_back(url.toString()); });
    const struct {
        Qt::KeyboardModifiers modifiers;
        int key;
        const char* text;
    } presses[] = {{Qt::AltModifier, Qt::Key_S, "s"},
                   {Qt::NoModifier, Qt::Key_S, "s"},
                   {Qt::AltModifier, Qt::Key_X, "x"}};
    // Only the first press may follow a link: the second lacks Alt, and the third names a key that
    // just the data attribute carries.
    for (const auto& press : presses) {
        QKeyEvent key(QEvent::KeyPress, press.key, press.modifiers, press.text);
        QApplication::sendEvent(&view, &key);
    }
    EXPECT_EQ(followed, std::vector<QString>{"javascript:save"});
}

TEST(LogPaneTest, LinesAddedBeforeShowingAppearInOrderAndOutsideTextStaysText)
{
    CLogCtrl log;
    // AddInfo reads its text as markup, so the tags vanish and the host turns bold. AddErrorText
    // keeps tags and ampersand as plain characters, as the expected text below shows.
    log.AddInfo("Connecting to <b>smtp.example.org</b>");
    log.AddErrorText("550 <b>relay denied</b> & more");
    log.AddSuccess("Done");
    log.show();
    EXPECT_EQ(log.toPlainText().toStdString(),
              "Connecting to smtp.example.org\n550 <b>relay denied</b> & more\nDone");
    QTextCursor bold(log.document());
    // A cursor reports the format of the character before it. Position 15 is just behind the "s"
    // of the host name, the first bold character.
    bold.setPosition(QString("Connecting to s").size());
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);
    log.Clear();
    EXPECT_TRUE(log.toPlainText().isEmpty());
}

// The colour of the pixel a little below the top of the character cell at a text position.
QColor CellColor(CMatchPreviewCtrl& preview, const QImage& image, int position)
{
    QTextCursor cursor(preview.document());
    cursor.setPosition(position);
    // cursorRect counts from the viewport, but the picture covers the whole widget with its frame,
    // so the point is mapped before it is read. Two pixels right and one down aims at the
    // background instead of the letter's strokes.
    const QRect cell = preview.cursorRect(cursor);
    const QPoint point = preview.viewport()->mapTo(&preview, cell.topLeft() + QPoint(2, 1));
    return image.pixelColor(point);
}

TEST(MatchPreviewTest, AMatchAcrossALineBreakColoursBothLinesAndTheSelectionKeepsItsColours)
{
    CMatchPreviewCtrl preview;
    preview.resize(400, 200);
    preview.SetText("Name: Ann\r\nMail: ann@example.org\r\n");
    // Start and length count the text as it was handed in, with both characters of "\r\n": 3 + 2 +
    // 6 = 11. The document holds a line break as one position, so "Mail" starts at 11 in the text
    // but at 10 in the cursors below.
    preview.ShowMatch(6, 11); // "Ann\r\nMail: " up to "ann"
    const QList<QTextEdit::ExtraSelection> pieces = preview.extraSelections();
    // One piece for each line, and the break between them belongs to neither.
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0].cursor.selectedText(), "Ann");
    EXPECT_EQ(pieces[1].cursor.selectedText(), "Mail: ");

    QTextCursor selection(preview.document());
    selection.setPosition(10); // "Mail" is selected by the user
    selection.setPosition(14, QTextCursor::KeepAnchor);
    preview.setTextCursor(selection);
    preview.show();
    const QImage image = preview.grab().toImage();
    EXPECT_EQ(CellColor(preview, image, 6), CMatchPreviewCtrl::matchColor);  // "A" of Ann
    // In the document the match ends at 16. Position 14 lies behind the selection (10 to 14) and
    // inside the match, 11 is inside both, and 17 is the first "n" of "ann", outside both.
    EXPECT_EQ(CellColor(preview, image, 14), CMatchPreviewCtrl::matchColor); // ":" of "Mail:"
    EXPECT_NE(CellColor(preview, image, 11), CMatchPreviewCtrl::matchColor); // selected "a"
    EXPECT_NE(CellColor(preview, image, 17), CMatchPreviewCtrl::matchColor); // past the match

    // Offset 21 in the text is the "e" after the at sign. The length would run to 71, far beyond
    // the text, and is cut; the two earlier pieces are replaced, not added to.
    preview.ShowMatch(21, 50); // past the end: only what exists
    ASSERT_EQ(preview.extraSelections().size(), 1);
    EXPECT_EQ(preview.extraSelections()[0].cursor.selectedText(), "example.org");
}

TEST(MatchPreviewTest, TheFrameIsPaintedInItsColourAndGoesAgain)
{
    CMatchPreviewCtrl preview;
    preview.resize(200, 100);
    preview.show();
    const QColor red(200, 0, 0);
    preview.SetFrame(2, red);
    // A frame 2 pixels wide covers columns 0 and 1 at the left edge; row 50 is halfway down, clear
    // of the corners.
    EXPECT_EQ(preview.grab().toImage().pixelColor(1, 50), red);
    // Width 0 removes the frame even though a colour is still given.
    preview.SetFrame(0, red);
    EXPECT_NE(preview.grab().toImage().pixelColor(1, 50), red);
}

} // namespace
