/*
 * Tests how the composer turns the local pictures and style sheets of an HTML page into parts of
 * the message, and back into files. SetHtmlBody and ImportHtml replace each accepted reference by
 * a cid: URL with a part behind it, and return the refused ones with a reason. GetHtmlPage and
 * SaveAsHtml go the other way and write the parts to disk. Most tests share a scratch folder with
 * a letter folder inside and files beside it that must stay out, and read the resulting attributes
 * back out of the HTML. The last tests cover text conversions that need no files.
 */
#include "deliverydaemon/Composer.h"

#include "mime/MimeMultipart.h"
#include "utility/files/PathText.h"
#include "utility/runtime/ZqkException.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// The eight bytes that open a PNG file and then plain text. That is enough, since the tests
// compare bytes and decode no picture; the CR and LF in it would show up any change of line ends.
const std::string kPng = "\x89PNG\r\n\x1a\n-logo";
const std::string kCss = "body { color: navy; }";

// The values of every attribute of that name (lower case, as the page writes it) in the HTML,
// in order.
std::vector<std::string> AttributeValues(const std::string& html, const std::string& name)
{
    std::vector<std::string> values;
    // Needs a blank before the name and a double quote after the equals sign, so rel=stylesheet
    // without quotes is not matched. Upper-case names are not found either.
    const std::string opening = " " + name + "=\"";
    for (std::size_t at = html.find(opening); at != std::string::npos;
         at = html.find(opening, at + 1)) {
        std::size_t first = at + opening.size();
        // Without a closing quote the value runs to the end of the HTML.
        values.push_back(html.substr(first, html.find('"', first) - first));
    }
    return values;
}

// A bare "cid:" without an identifier does not count.
bool IsCid(const std::string& value)
{
    return value.rfind("cid:", 0) == 0 && value.size() > 4;
}

// Turns a file: URL from a written page into a path. A wrong scheme is reported as a failure, but
// the conversion still goes on.
std::string FileOfUrl(const std::string& url)
{
    EXPECT_EQ(url.rfind("file://", 0), 0u) << url;
    return CMimeMessageComposer::ToLocalPath(url, false);
}

// A folder "letter" with a page's pictures and style sheet, and files beside it that an
// imported page must not reach.
class ComposerHtml : public ::testing::Test {
protected:
    // Both style.css and notes.txt lie inside the letter folder, so place alone cannot tell them
    // apart and the file type has to.
    void SetUp() override
    {
        root_ = testsupport::MakeScratchFolder("composer-html");
        letter_ = root_ / "letter";
        fs::create_directories(letter_ / "pics");
        fs::create_directories(root_ / "other");
        WriteFileBytes(letter_ / "pics" / "logo.png", kPng);
        WriteFileBytes(letter_ / "back.gif", "GIF89a-back");
        WriteFileBytes(letter_ / "style.css", kCss);
        WriteFileBytes(letter_ / "notes.txt", "private notes");
        WriteFileBytes(root_ / "other" / "secret.png", "not for mail");
        // By its name this file is inside the letter folder, by its target outside; a check of the
        // path text alone would let it through.
        fs::create_symlink(root_ / "other" / "secret.png", letter_ / "linked.png");
    }

    fs::path root_;
    // The folder passed to the composer as the base of relative references, and the limit for what
    // a page may take.
    fs::path letter_;
};

TEST_F(ComposerHtml, LocalReferencesBecomeRelatedPartsAndUrlsStay)
{
    // Braces are needed here: with round brackets the line would declare a function instead of an
    // object.
    CMimeMessageComposer composer{CMessage()};
    const std::string absolute = (letter_ / "pics" / "logo.png").string();
    // The first three pictures are one and the same file, named by a relative path with blanks
    // around it, by an absolute path and by a file: URL. The last three are URLs that must come
    // through unchanged.
    const std::string html =
        "<html><head><link rel=stylesheet href=\"style.css\">"
        "<link rel=stylesheet href=\"http://example.org/site.css\"></head><body>"
        "<table><tr><td background=\"back.gif\">x</td></tr></table>"
        "<img src=\" pics/logo.png \"><img src=\"" +
        absolute +
        "\">"
        "<img src=\"" +
        CMimeMessageComposer::PathToFileUrl(absolute) +
        "\">"
        "<img src=\"http://example.org/a.png\"><img src=\"cid:kept@here\">"
        "<img SRC=\"data:image/png;base64,AAAA\"></body></html>";

    // An empty result means that nothing was refused; remote, cid: and data: URLs are left alone
    // and not counted as refusals.
    EXPECT_TRUE(composer.SetHtmlBody(html, letter_).empty());

    const std::string body = composer.GetBody();
    std::vector<std::string> backgrounds = AttributeValues(body, "background");
    std::vector<std::string> sources = AttributeValues(body, "src");
    std::vector<std::string> sheets = AttributeValues(body, "href");
    ASSERT_EQ(backgrounds.size(), 1u);
    // Six includes the picture written with SRC in capitals: the body comes back with lower-case
    // attribute names, or AttributeValues would miss it.
    ASSERT_EQ(sources.size(), 6u);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_TRUE(IsCid(backgrounds[0]));
    for (int index : {0, 1, 2})
        EXPECT_TRUE(IsCid(sources[index])) << "relative, absolute and file: path " << index;
    EXPECT_NE(sources[0], sources[1]) << "each reference gets a part of its own";
    EXPECT_EQ(sources[3], "http://example.org/a.png");
    EXPECT_EQ(sources[4], "cid:kept@here");
    EXPECT_EQ(sources[5], "data:image/png;base64,AAAA");
    EXPECT_TRUE(IsCid(sheets[0]));
    EXPECT_EQ(sheets[1], "http://example.org/site.css");

    const std::string text = composer.GetMessage().GetText();
    EXPECT_NE(text.find("Content-Type: text/css"), std::string::npos);
    EXPECT_NE(text.find("Content-Type: image/gif"), std::string::npos);
    // The references work only if page and parts share one multipart/related root.
    EXPECT_EQ(composer.GetMessage().GetRoot()->GetMediaSubtype(), "related");
}

TEST_F(ComposerHtml, AnImportedPageBringsOnlyPicturesAndStyleSheetsOfItsOwnFolder)
{
    const std::string outsideAbsolute = (root_ / "other" / "secret.png").string();
    // Leads out of the folder in four ways: with "..", by absolute path, by file: URL and through
    // a link. Two further references stay inside but name a text file, once as a style sheet and
    // once as a picture.
    WriteFileBytes(letter_ / "letter.htm",
                   "<html><head><link rel=stylesheet href=\"notes.txt\">"
                   "<link rel=stylesheet href=\"style.css\"></head><body>"
                   "<img src=\"pics/logo.png\">"
                   "<img src=\"../other/secret.png\">"
                   "<img src=\"" +
                       outsideAbsolute +
                       "\">"
                       "<img src=\"" +
                       CMimeMessageComposer::PathToFileUrl(outsideAbsolute) +
                       "\">"
                       "<img src=\"linked.png\">"
                       "<img src=\"pics/../notes.txt\">"
                       "<img src=\"" +
                       (letter_ / "back.gif").string() +
                       "\">"
                       "</body></html>");
    CMimeMessageComposer composer{CMessage()};

    CMimeMessageComposer::RefusedReferences refused = composer.ImportHtml(letter_ / "letter.htm");

    std::vector<std::string> sources = AttributeValues(composer.GetBody(), "src");
    ASSERT_EQ(sources.size(), 7u);
    EXPECT_TRUE(IsCid(sources[0]));
    // A refused reference keeps the text it had in the page, so the reader of the body sees what
    // was meant.
    EXPECT_EQ(sources[1], "../other/secret.png");
    EXPECT_EQ(sources[2], outsideAbsolute);
    EXPECT_EQ(sources[3], CMimeMessageComposer::PathToFileUrl(outsideAbsolute));
    EXPECT_EQ(sources[4], "linked.png") << "a link out of the folder is outside too";
    // This path resolves to a file inside the folder, so it is refused for its type and not for
    // its place.
    EXPECT_EQ(sources[5], "pics/../notes.txt");
    EXPECT_TRUE(IsCid(sources[6])) << "an absolute path inside the folder is fine";
    std::vector<std::string> sheets = AttributeValues(composer.GetBody(), "href");
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0], "notes.txt");
    EXPECT_TRUE(IsCid(sheets[1]));

    ASSERT_EQ(refused.size(), 6u);
    // Pictures are listed before style sheets: notes.txt stands first in the page and comes last
    // here.
    const std::vector<std::string> refusedReferences = {
        "../other/secret.png",
        outsideAbsolute,
        CMimeMessageComposer::PathToFileUrl(outsideAbsolute),
        "linked.png",
        "pics/../notes.txt",
        "notes.txt"};
    for (std::size_t index = 0; index < refused.size(); ++index)
        EXPECT_EQ(refused[index].reference, refusedReferences[index]);
    EXPECT_NE(refused[0].reason.find("outside the folder of the imported file"), std::string::npos);
    EXPECT_NE(refused[4].reason.find("is not a picture file"), std::string::npos);
    EXPECT_NE(refused[5].reason.find("is not a style sheet"), std::string::npos);
    EXPECT_EQ(composer.GetMessage().GetText().find("not for mail"), std::string::npos);
    EXPECT_EQ(composer.GetMessage().GetText().find("private notes"), std::string::npos);
}

// The decoded bytes of every part of the root that the body names by Content-ID, in order.
std::vector<std::string> RelatedPartBytes(const CMessage& message)
{
    std::vector<std::string> contents;
    // The cast gives null when the root is no multipart, and the loop condition then leaves the
    // result empty.
    auto related = std::dynamic_pointer_cast<CMimeMultipart>(message.GetRoot());
    for (std::size_t index = 0; related && index < related->GetPartCount(); ++index) {
        const std::shared_ptr<CMimeEntity> part = related->GetPart(index);
        if (part->GetContentId().empty())
            continue; // the body
        ByteVector bytes;
        part->GetDecodedBody(bytes);
        contents.emplace_back(bytes.begin(), bytes.end());
    }
    return contents;
}

// Runs the work on a thread until the object goes, also when a test's assertion returns early.
class BackgroundLoop {
public:
    // The step runs again and again and is not interrupted halfway. It must not throw, since an
    // exception that leaves a thread's function ends the program. The thread keeps a pointer to
    // this object, so the object has to stay where it is.
    explicit BackgroundLoop(std::function<void()> step)
        : thread_([this, step = std::move(step)] {
              while (!stop_.load())
                  step();
          })
    {
    }
    // Waits for the step under way, so whatever the step refers to must be declared before this
    // object. Without the join, destroying the running thread would end the program.
    ~BackgroundLoop()
    {
        stop_ = true;
        thread_.join();
    }

private:
    // Must stay above thread_: members are initialised in order of declaration, and the new thread
    // reads the flag at once.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A picture and a style sheet of the page are swapped, over and over, between a file of their
// own and a link to a file outside the folder while the body is stored again and again: whatever
// moment a swap falls on, a part carries exactly the inside bytes or the reference is refused.
TEST_F(ComposerHtml, AFileSwappedForALinkWhileItIsTakenNeverBringsOutsideBytes)
{
    // Inside and outside pictures both begin with the PNG bytes, so only the words at the end tell
    // which file was read.
    const std::string insidePng = kPng + "-inside";
    const std::string insideCss = "p { color: navy; }";
    WriteFileBytes(root_ / "other" / "outside.png", kPng + "-OUTSIDE");
    WriteFileBytes(root_ / "other" / "outside.css", "p { color: red; } /* OUTSIDE */");
    const struct {
        const char* name;
        const std::string& inside;
    } swapped[] = {{"swapped.png", insidePng}, {"swapped.css", insideCss}};
    for (const auto& file : swapped)
        WriteFileBytes(letter_ / file.name, file.inside);

    // Used by the swapping thread alone and so needs no lock. It is declared before the loop
    // object, which therefore stops before this variable goes.
    bool toLink = true;
    const BackgroundLoop swapper([&] {
        for (const auto& file : swapped) {
            // The new file or link is prepared outside the letter folder under a name of its own,
            // so the composer cannot meet it half written.
            const fs::path next = root_ / (std::string(file.name) + ".next");
            // Takes the extension over, so swapped.png is exchanged for outside.png and
            // swapped.css for outside.css.
            const fs::path outside =
                root_ / "other" / ("outside" + fs::path(file.name).extension().string());
            if (toLink)
                fs::create_symlink(outside, next);
            else
                WriteFileBytes(next, file.inside);
            // A rename replaces the name in one step and replaces a link itself, not the file it
            // leads to. It also uses up the prepared name, which create_symlink needs to be free
            // on the next round.
            fs::rename(next, letter_ / file.name); // the name is never missing
        }
        toLink = !toLink;
    });
    int embedded = 0;
    // Each round starts with a new message, so its parts come from this one call.
    for (int save = 0; save < 3000; ++save) {
        CMimeMessageComposer composer{CMessage()};
        const CMimeMessageComposer::RefusedReferences refused = composer.SetHtmlBody(
            "<link rel=stylesheet href=\"swapped.css\"><img src=\"swapped.png\">", letter_);
        const std::vector<std::string> parts = RelatedPartBytes(composer.GetMessage());
        // Each of the two references ends up either as a part or as a refusal; one that vanished
        // silently or was counted twice would change the sum.
        ASSERT_EQ(parts.size() + refused.size(), 2u) << "save " << save;
        for (const std::string& part : parts) {
            ASSERT_TRUE(part == insidePng || part == insideCss) << "save " << save << ": " << part;
            ++embedded;
        }
        // A swap must show as a refusal for leaving the folder, not as some other failure.
        for (const auto& refusal : refused)
            ASSERT_NE(refusal.reason.find("outside the page's folder"), std::string::npos)
                << refusal.reason;
    }
    // Only recorded, with no minimum, because how often the inside file is met depends on the
    // timing of the two threads.
    RecordProperty("embedded", embedded);
}

// A path in the list of picked files may lie outside the page's folder. The permission holds for
// that file and not for its neighbours.
TEST_F(ComposerHtml, TheEditorTakesPicturesFromAnywhereOnlyWhenPicked)
{
    CMimeMessageComposer composer{CMessage()};
    const fs::path picked = root_ / "other" / "picked.png";
    const fs::path unpicked = root_ / "other" / "unpicked.png";
    WriteFileBytes(picked, kPng);
    WriteFileBytes(unpicked, kPng);
    const std::string notes = (letter_ / "notes.txt").string();

    // Picked and unpicked lie in the same folder with the same bytes, so only the list can make
    // the difference. The notes file is inside the letter folder but no picture, and the style
    // sheet leads outside.
    CMimeMessageComposer::RefusedReferences refused = composer.SetHtmlBody(
        "<img src=\"" + picked.string() + "\"><img src=\"" + unpicked.string() +
            "\"><img src=\"" + notes + "\"><link rel=stylesheet href=\"../other/secret.png\">",
        letter_, {picked});

    std::vector<std::string> sources = AttributeValues(composer.GetBody(), "src");
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_TRUE(IsCid(sources[0]));
    EXPECT_EQ(sources[1], unpicked.string());
    EXPECT_EQ(sources[2], notes);
    EXPECT_EQ(AttributeValues(composer.GetBody(), "href"),
              std::vector<std::string>{"../other/secret.png"});
    // Again pictures first and style sheets after them, each in page order.
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_EQ(refused[0].reference, unpicked.string());
    EXPECT_NE(refused[0].reason.find("outside the page's folder"), std::string::npos);
    EXPECT_EQ(refused[1].reference, notes);
    EXPECT_NE(refused[1].reason.find("not an image"), std::string::npos);
    EXPECT_EQ(refused[2].reference, "../other/secret.png");
    EXPECT_EQ(composer.GetMessage().GetText().find("not for mail"), std::string::npos);
}

TEST_F(ComposerHtml, AFileThatCannotBeReadLeavesTheMessageAsItWas)
{
    CMessage plain;
    plain.SetBody("Plain words", false);
    CMimeMessageComposer composer(plain);

    // A missing file throws instead of being listed as refused. The readable logo.png stands
    // before it, so a composer that stored parts one by one would leave a half-changed message.
    EXPECT_ANY_THROW(
        composer.SetHtmlBody("<img src=\"pics/logo.png\"><img src=\"gone.png\">", letter_));

    EXPECT_TRUE(composer.GetMessage().IsPlainText());
    EXPECT_EQ(composer.GetBody(), "Plain words");
}

TEST_F(ComposerHtml, ThePageOfTheBodyWritesItsPartsIntoTheFolder)
{
    CMimeMessageComposer composer{CMessage()};
    ASSERT_TRUE(
        composer
            .SetHtmlBody("<link rel=stylesheet href=\"style.css\">"
                         "<img src=\"pics/logo.png\"><img src=\"http://example.org/a.png\">",
                         letter_)
            .empty());
    const std::string body = composer.GetBody();
    // Neither of these two folders exists yet, so GetHtmlPage has to create them.
    const fs::path folder = root_ / "page" / "parts";

    const std::string page = composer.GetHtmlPage(folder);

    std::vector<std::string> sources = AttributeValues(page, "src");
    ASSERT_EQ(sources.size(), 2u);
    // The references in the page lead to files directly in the folder, holding the same bytes as
    // the originals.
    EXPECT_EQ(GetFolderFromPath(FileOfUrl(sources[0])), folder);
    EXPECT_EQ(ReadFileBytes(FileOfUrl(sources[0])), kPng);
    EXPECT_EQ(sources[1], "http://example.org/a.png");
    std::vector<std::string> sheets = AttributeValues(page, "href");
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(ReadFileBytes(FileOfUrl(sheets[0])), kCss);
    // GetHtmlPage works on a copy of the HTML; file: URLs in the message itself would mean nothing
    // on another computer.
    EXPECT_EQ(composer.GetBody(), body) << "the message keeps its cid: references";
}

TEST_F(ComposerHtml, SavingAsHtmlPutsThePicturesIntoTheCompanionFolder)
{
    CMimeMessageComposer composer{CMessage()};
    composer.SetHtmlBody("<p>Hi</p><img src=\"pics/logo.png\">", letter_);
    const fs::path saved = root_ / "export" / "letter.htm";
    // The test creates the folder of the page, while the companion folder below it is left to
    // SaveAsHtml.
    fs::create_directories(saved.parent_path());

    composer.SaveAsHtml(saved);

    std::vector<std::string> sources = AttributeValues(ReadFileBytes(saved), "src");
    ASSERT_EQ(sources.size(), 1u);
    const fs::path picture = FileOfUrl(sources[0]);
    // The companion folder is named after the page without its extension plus "_files", and the
    // picture keeps its own file name.
    EXPECT_EQ(picture, root_ / "export" / "letter_files" / "logo.png");
    EXPECT_EQ(ReadFileBytes(picture), kPng);
}

TEST(ComposerHtmlText, FileUrlsAndPathsConvertBothWays)
{
    const fs::path path = "/tmp/a folder/100% ä.png";
    const std::string url = CMimeMessageComposer::PathToFileUrl(path);
    // The percent sign itself becomes %25, otherwise the way back would take it for the start of
    // an escape. The ä becomes its two UTF-8 bytes, %C3%A4.
    EXPECT_EQ(url, "file:///tmp/a%20folder/100%25%20%C3%A4.png");
    EXPECT_EQ(CMimeMessageComposer::ToLocalPath(url, false), path.string());
    // The scheme counts in any letter case, and localhost means this computer.
    EXPECT_EQ(CMimeMessageComposer::ToLocalPath("FILE://localhost/x.png", false), "/x.png");
    EXPECT_EQ(CMimeMessageComposer::ToLocalPath("file://server/x.png", false),
              "file://server/x.png")
        << "another computer's file is no local path";
    // With true as second argument the "about:blank" and "about:" in front and the blank at the
    // end are taken off, leaving the relative name.
    EXPECT_EQ(CMimeMessageComposer::ToLocalPath("about:blankabout:pic.png ", true), "pic.png");
    EXPECT_TRUE(CMimeMessageComposer::IsUrl("cid:x"));
    // A single letter before the colon is a drive, and a colon after a slash belongs to a file
    // name, so both are paths and not URLs.
    EXPECT_FALSE(CMimeMessageComposer::IsUrl("C:/pics/a.png"));
    EXPECT_FALSE(CMimeMessageComposer::IsUrl("pics/a:b.png"));
}

// The type follows from the extension in any letter case; the files named here need not exist.
TEST(ComposerHtmlText, PictureTypesComeFromTheExtension)
{
    EXPECT_EQ(CMimeMessageComposer::GetImageMimeType("a/PHOTO.JPG"), "image/jpeg");
    EXPECT_EQ(CMimeMessageComposer::GetImageMimeType("a.jpeg"), "image/jpeg");
    EXPECT_EQ(CMimeMessageComposer::GetImageMimeType("a.Png"), "image/png");
    EXPECT_EQ(CMimeMessageComposer::GetImageMimeType("a.gif"), "image/gif");
    EXPECT_EQ(CMimeMessageComposer::GetImageMimeType("a.bmp"), "image/bmp");
    // An unknown extension throws, and the message starts with the file name and an empty line so
    // that the user sees which file is meant.
    try {
        CMimeMessageComposer::GetImageMimeType("scan.tif");
        FAIL() << "a tif is no picture type here";
    } catch (const CZqkException& error) {
        EXPECT_EQ(error.GetMessage().rfind("scan.tif\n\n", 0), 0u);
        EXPECT_NE(error.GetMessage().find("internal error"), std::string::npos);
    }
}

TEST(ComposerHtmlText, OnlyOneBlankDivIsATrivialBody)
{
    // Letter case of the tags, line feeds between them and a blank inside the div make no
    // difference. A p instead of the div, a second div or a picture inside it does. The first case
    // is the page that Reset(true) leaves in a composer.
    const struct {
        const char* html;
        bool trivial;
    } cases[] = {
        {"<HTML>\n<BODY>\n<DIV> </DIV>\n</BODY>\n</HTML>", true},
        {"<html><body><div></div></body></html>", true},
        {"<html><body><p></p></body></html>", false},
        {"<html><body><div>x</div></body></html>", false},
        {"<html><body><div> </div><div> </div></body></html>", false},
        {"<html><body><div><img src=a.png></div></body></html>", false},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(CMimeMessageComposer::IsBodyTrivial(testCase.html), testCase.trivial)
            << testCase.html;
}

} // namespace
