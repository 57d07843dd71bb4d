/*
 * Drives CMessage through its editing and parsing calls and checks the tree of parts that results,
 * which Shape prints as a type with its children in brackets. Adding a file puts the content into
 * a multipart/mixed root, and adding an image puts the body into multipart/related; both wrappers
 * go away once nothing needs them, and the message's own fields stay with the root. Attachment
 * indexes refer to the current list, so they shift after a removal. The SaveImage tests write real
 * files into scratch folders to see where the bytes end up.
 */
#include "mime/Message.h"
#include "mime/MessageFileName.h"
#include "mime/MimeMultipart.h"
#include "utility/runtime/ZqkException.h"

#include "MessageShape.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Starts with a single plain-text part, the simplest tree. The false marks the body as plain text;
// tests that need HTML call SetBody again with true.
CMessage AddressedMessage()
{
    CMessage message;
    message.SetFrom("club@example.org");
    message.SetSubject("Spring news");
    message.SetBody("Hello", false);
    return message;
}

// Returns the path so that a file can be created and attached in one expression.
fs::path WriteFile(const fs::path& folder, const std::string& name, const std::string& bytes)
{
    fs::path path = folder / name;
    testsupport::WriteFileBytes(path, bytes);
    return path;
}

TEST(MessageAttachments, AnAttachmentWrapsTheMessageInMixedAndRemovingItUnwraps)
{
    const fs::path folder = testsupport::MakeScratchFolder("attach");
    CMessage message = AddressedMessage();
    message.AddAttachment(WriteFile(folder, "a.pdf", "%PDF-1"));
    message.AddAttachment(WriteFile(folder, "b.txt", "notes"));

    // AddAttachment receives just a path, so the media types are worked out from the file. The
    // message text stays first, and the second file joins the existing mixed root without adding
    // another level.
    EXPECT_EQ(Shape(message.GetRoot()), "multipart/mixed[text/plain,application/pdf,text/plain]");
    EXPECT_EQ(message.GetFrom(), "club@example.org");
    EXPECT_EQ(message.GetSubject(), "Spring news");
    auto* mixed = dynamic_cast<CMimeMultipart*>(message.GetRoot().get());
    // The check has to be fatal, because the next line dereferences the pointer.
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(mixed->GetPart(0)->GetHeaderValue("From"), "") << "the text keeps Content- only";
    ASSERT_EQ(message.GetAttachmentCount(), 2u);
    EXPECT_EQ(message.GetAttachmentFileName(0), "a.pdf");
    EXPECT_EQ(message.GetAttachmentFileName(1), "b.txt");

    // Index 0 twice removes both files: after the first call b.txt has moved down from index 1.
    // With none left, the mixed wrapper is dropped and its From and Subject return to the text
    // part.
    message.RemoveAttachment(0);
    message.RemoveAttachment(0);
    EXPECT_EQ(Shape(message.GetRoot()), "text/plain");
    EXPECT_EQ(message.GetAttachmentCount(), 0u);
    EXPECT_EQ(message.GetFrom(), "club@example.org");
    EXPECT_EQ(message.GetSubject(), "Spring news");
    EXPECT_EQ(message.GetBody(), "Hello");
    // An index past the end throws, even on an empty list, so callers have to check the count
    // first.
    EXPECT_THROW(message.RemoveAttachment(0), CZqkException);
    EXPECT_THROW(message.GetAttachment(0), CZqkException);
}

// Parts of received mail that are files to the reader are listed, disposition or not.
TEST(MessageAttachments, SoundFilmAndForwardedMessagesAreListed)
{
    CMessage message;
    message.Parse("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n"
                  "Hi\n--b\nContent-Type: audio/mpeg; name=a.mp3\n\nID3\n--b\n"
                  "Content-Type: video/mp4\n\nMP4\n--b\nContent-Type: message/rfc822\n\n"
                  "Subject: inner\n\ninner body\n--b--\n");
    // None of these parts has a Content-Disposition, and the last two have no name either, so the
    // media type alone puts them on the list.
    ASSERT_EQ(message.GetAttachmentCount(), 3u);
    EXPECT_EQ(message.GetAttachment(0)->GetMediaType(), "audio");
    EXPECT_EQ(message.GetAttachment(1)->GetMediaType(), "video");
    EXPECT_EQ(message.GetAttachment(2)->GetMediaSubtype(), "rfc822");
    // A forwarded message counts as one attachment whose body is the inner message's text; its
    // inner text does not join the plain text checked next.
    EXPECT_NE(message.GetAttachment(2)->GetBody().find("inner body"), std::string::npos);
    EXPECT_EQ(message.GetPlainText(), "Hi");
}

// Every part but the message's own text is an attachment, named by its number and type when it
// names no file, and decodes to the bytes that were sent, line ends and the final one included.
TEST(MessageAttachments, EveryOtherPartIsAnAttachmentWithItsBytes)
{
    // Both line-end styles run through the same message, since attachment bytes must keep the
    // style they came in.
    for (const std::string lineEnd : {"\r\n", "\n"}) {
        SCOPED_TRACE(lineEnd == "\n" ? "LF" : "CR LF");
        // Ends every item with the line end, the last one too, so an empty item stands for an
        // empty line.
        auto lines = [&](std::initializer_list<std::string> items) {
            std::string text;
            for (const std::string& item : items)
                text += item + lineEnd;
            return text;
        };
        CMessage message;
        message.Parse(lines({"Content-Type: multipart/mixed; boundary=b",
                             "",
                             "--b",
                             "Content-Type: text/plain",
                             "",
                             "Body",
                             "--b",
                             "Content-Type: text/calendar; method=REQUEST",
                             "",
                             "BEGIN:VCALENDAR",
                             "END:VCALENDAR",
                             "--b",
                             "Content-Type: text/plain; name=\"notes.txt\"",
                             "",
                             "note  ",
                             "",
                             "--b",
                             "Content-Type: text/csv",
                             "Content-Disposition: attachment",
                             "Content-Transfer-Encoding: quoted-printable",
                             "",
                             "a;b=",
                             "c",
                             "--b",
                             "Content-Type: text/vcard",
                             "",
                             "to the end, no closing delimiter --b--"}));
        // The first text/plain part is the message's own text and is not counted. The second has
        // the same type but names a file, which makes it an attachment.
        ASSERT_EQ(message.GetAttachmentCount(), 4u);
        // The number in a made-up name is the place in the list, counted from 1 with named files
        // included, so the part after notes.txt is attachment-3. The line end before a delimiter
        // belongs to the delimiter: "note  " and an empty line leave one line end. The "=" at a
        // line's end is a soft break, joining "a;b" and "c". The last part runs to the end of the
        // text, because its "--b--" is not at the start of a line.
        const std::pair<std::string, std::string> expected[] = {
            {"attachment-1.ics", "BEGIN:VCALENDAR" + lineEnd + "END:VCALENDAR"},
            {"notes.txt", "note  " + lineEnd},
            {"attachment-3.csv", "a;bc"},
            {"attachment-4.vcf", "to the end, no closing delimiter --b--" + lineEnd},
        };
        for (std::size_t index = 0; index < std::size(expected); ++index) {
            EXPECT_EQ(message.GetAttachmentFileName(index), expected[index].first);
            ByteVector bytes;
            // Reads the decoded bytes and not GetBody, as the comparison includes trailing blanks
            // and line ends.
            message.GetAttachment(index)->GetDecodedBody(bytes);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected[index].second) << index;
        }
        EXPECT_EQ(message.GetPlainText(), "Body");
    }
}

TEST(MessageAttachments, InlineImageLivesInRelatedWhileTheHtmlReferencesIt)
{
    const fs::path folder = testsupport::MakeScratchFolder("inline");
    CMessage message = AddressedMessage();
    message.SetBody("<p>Look</p>", true);
    // Setting an HTML body also creates a plain-text alternative, which is placed before the HTML.
    ASSERT_EQ(Shape(message.GetRoot()), "multipart/alternative[text/plain,text/html]");

    const std::string id = message.AddEmbeddedImage("logo.png", "PNGDATA", "image/png");
    EXPECT_EQ(id.size(), 35u);
    // The image is kept although the HTML does not mention it yet: its id is known only after this
    // call, so the reference has to come with a later SetBody.
    EXPECT_EQ(Shape(message.GetRoot()),
              "multipart/related[multipart/alternative[text/plain,text/html],image/png]");
    EXPECT_EQ(message.GetSubject(), "Spring news");
    EXPECT_EQ(message.GetAttachmentCount(), 0u);

    // SetBody looks for "cid:" references. This one names the image, so the related part and the
    // image survive the new body.
    message.SetBody("<p><img src=\"cid:" + id + "\"> Look again</p>", true);
    EXPECT_EQ(Shape(message.GetRoot()),
              "multipart/related[multipart/alternative[text/plain,text/html],image/png]");
    const fs::path saved = message.SaveImage(id, folder);
    EXPECT_EQ(testsupport::ReadFileBytes(saved), "PNGDATA");

    // Without a reference the image is removed, and related, left with nothing but the body, is
    // unwrapped. The id is then unknown to SaveImage.
    message.SetBody("<p>No picture any more</p>", true);
    EXPECT_EQ(Shape(message.GetRoot()), "multipart/alternative[text/plain,text/html]");
    EXPECT_THROW(message.SaveImage(id, folder), CZqkException);

    // With attachments the related part goes to the front of the mixed root.
    message.AddAttachment(WriteFile(folder, "a.pdf", "%PDF-1"));
    message.AddEmbeddedImage("logo.png", "PNGDATA", "image/png");
    // The image wraps the body part inside mixed, not the whole root, so the PDF stays outside
    // related.
    EXPECT_EQ(Shape(message.GetRoot()),
              "multipart/mixed[multipart/related[multipart/alternative[text/plain,text/html],"
              "image/png],application/pdf]");
}

// Builds a message with one inline image whose content decodes to PNGDATA. The name is inserted as
// given, without escaping, and an empty one leaves out the filename parameter. The Content-ID has
// angle brackets, while the HTML reference and SaveImage use the bare id.
std::string MessageWithImageNamed(const std::string& dispositionName)
{
    std::string disposition =
        dispositionName.empty() ? "inline" : "inline; filename=\"" + dispositionName + "\"";
    return "Subject: s\nContent-Type: multipart/related; boundary=\"r\"\n\n"
           "--r\nContent-Type: text/html\n\n<img src=\"cid:pic1\">\n"
           "--r\nContent-Type: image/png\nContent-Transfer-Encoding: base64\n"
           "Content-ID: <pic1>\nContent-Disposition: " +
           disposition + "\n\nUE5HREFUQQ==\n--r--\n";
}

TEST(MessageAttachments, SaveImageStaysInItsFolderWhateverTheNameSays)
{
    const fs::path root = testsupport::MakeScratchFolder("hostile");
    // Lies three levels below the root, so that "../../x" taken literally would end at root/a/x,
    // still inside the scratch folder where the test can look for it.
    const fs::path folder = root / "a" / "b" / "images";
    fs::create_directories(folder);
    const struct {
        std::string name;
        std::string expectedFile; // "" when the name is refused
    } cases[] = {
        {"../../x", "x"}, {"/etc/x", "x"}, {"..\\..\\y.png", "y.png"},
        {"..", ""},       {"dir/.", ""},   {"nice.png", "nice.png"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        CMessage message;
        message.Parse(MessageWithImageNamed(test.name));
        if (test.expectedFile.empty()) {
            EXPECT_THROW(message.SaveImage("pic1", folder), CZqkException);
            continue;
        }
        const fs::path saved = message.SaveImage("pic1", folder);
        EXPECT_EQ(saved, folder / test.expectedFile);
        EXPECT_EQ(testsupport::ReadFileBytes(saved), "PNGDATA");
    }
    EXPECT_FALSE(fs::exists(root / "a" / "x"));
    EXPECT_FALSE(fs::exists(root / "x"));

    // A link in the folder under the image's name is not followed out of it.
    fs::create_symlink(root / "outside.png", folder / "trap.png");
    CMessage trapped;
    trapped.Parse(MessageWithImageNamed("trap.png"));
    EXPECT_THROW(trapped.SaveImage("pic1", folder), CZqkException);
    EXPECT_FALSE(fs::exists(root / "outside.png"));
}

TEST(MessageAttachments, SaveImageNamesAnUnnamedPartOnceAndKeepsTheName)
{
    const fs::path folder = testsupport::MakeScratchFolder("unnamed");
    CMessage message;
    message.Parse(MessageWithImageNamed(""));
    // The part names no file, so SaveImage makes a name and takes the extension from image/png.
    // The name is remembered in the message: a second call returns the same path and does not
    // leave another copy under a new name.
    const fs::path first = message.SaveImage("pic1", folder);
    EXPECT_EQ(first.filename().string().size(), 32u + 4u) << first; // GUID digits + ".png"
    EXPECT_EQ(first.extension(), ".png");
    EXPECT_EQ(message.SaveImage("pic1", folder), first);
}

} // namespace
