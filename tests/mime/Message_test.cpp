/*
 * Drives CMessage through its public calls and checks the outcome as text, as addresses or as the
 * tree string that Shape returns. Some tests build mail with setters, mostly starting from
 * AddressedMessage, and confirm with ExpectOtherFields that changes to the body leave the root's
 * own fields alone. Others hand raw MIME text to Parse, written inline or put together by Part,
 * Multipart and Received. Tests that need files work in a scratch folder and compare saved bytes
 * or the return values of loading. The tests share constants and builder functions only, so they
 * can run in any order.
 */
#include "mime/HeaderField.h"
#include "mime/Message.h"
#include "mime/MimeText.h"

#include "MessageShape.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Fields that belong to the root alone. They match the ones set in AddressedMessage; a field added
// there but not here is not checked for leaking into a child part.
const std::vector<std::string> kOtherFields = {"From", "To", "Subject", "X-Campaign"};

CMessage AddressedMessage()
{
    CMessage message;
    message.SetFrom("Club <club@example.org>");
    message.SetTo("ann@example.org");
    message.SetSubject("Spring news");
    message.SetHeader("X-Campaign", "42");
    return message;
}

// The expected strings repeat the values in AddressedMessage, so the two functions have to change
// together.
void ExpectOtherFields(const CMessage& message)
{
    EXPECT_EQ(message.GetFrom(), "Club <club@example.org>");
    EXPECT_EQ(message.GetTo(), "ann@example.org");
    EXPECT_EQ(message.GetSubject(), "Spring news");
    EXPECT_EQ(message.GetHeader("X-Campaign"), "42");
}

TEST(Message, DefaultMessageRendersAsAnEmptyPlainPart)
{
    // The blank line that ends the header is written even though no body follows it.
    EXPECT_EQ(CMessage().GetText(),
              "Content-Type: text/plain\nContent-Transfer-Encoding: 7bit\n\n");
}

TEST(Message, PlainToHtmlToPlainKeepsTheRootsOtherFields)
{
    CMessage message = AddressedMessage();
    // One HTML body produces two parts: the plain one, derived by dropping the tags, comes first,
    // and the HTML one second. The text part that was the root becomes a child, so the root's
    // fields have to move to the new multipart.
    message.SetBody("<html><body><p>Hello <b>Ann</b></p></body></html>", true);
    EXPECT_EQ(Shape(message.GetRoot()), "multipart/alternative[text/plain,text/html]");
    ExpectOtherFields(message);
    EXPECT_TRUE(message.HasHtml());
    EXPECT_NE(message.GetPlainText().find("Hello Ann"), std::string::npos);
    // A field copied to the new root instead of moved would still be found on the first child.
    // GetHeaderValue gives an empty string for a field that is absent, which is what each name
    // must yield here.
    for (const std::string& name : kOtherFields) {
        auto* alternative = dynamic_cast<CMimeMultipart*>(message.GetRoot().get());
        ASSERT_NE(alternative, nullptr);
        EXPECT_EQ(alternative->GetPart(0)->GetHeaderValue(name), "") << name;
    }

    // The way back: the multipart is dropped for a single text part, and the fields must pass from
    // the old root to the new one.
    message.SetBody("Hello Ann", false);
    EXPECT_EQ(Shape(message.GetRoot()), "text/plain");
    ExpectOtherFields(message);
    EXPECT_EQ(message.GetBody(), "Hello Ann");
    EXPECT_TRUE(message.IsPlainText());
}

TEST(Message, CopiesShareNoParts)
{
    // The root is held through a shared pointer, so a memberwise copy would leave both messages on
    // one tree, and the changes made to the copy would show up in the original.
    CMessage original = AddressedMessage();
    original.SetBody("<p>one</p>", true);
    CMessage copy = original;
    copy.SetBody("<p>two</p>", true);
    copy.SetSubject("Other");
    EXPECT_NE(original.GetBody().find("one"), std::string::npos);
    EXPECT_EQ(original.GetSubject(), "Spring news");
    // Assigns the message to itself through a reference. An assignment that dropped its own tree
    // before cloning the source would lose the subject checked next.
    const CMessage& sameMessage = copy;
    copy = sameMessage;
    EXPECT_EQ(copy.GetSubject(), "Other");
}

// One row for ReduceToPlainText. The result is the call's return value; plainText is searched for
// as a substring, so an empty one matches whatever body is left.
struct ReduceCase {
    std::string name;
    std::string mime;
    bool result;
    std::string shape;     // after the call
    std::string plainText; // GetBody after the call
};

// The extra text must be whole header lines, each ending in a line feed, because the next line
// feed is the blank line that ends the header. Part("text/plain", "Plain words") gives
// "Content-Type: text/plain", a blank line, then "Plain words" and a line feed.
std::string Part(const std::string& type, const std::string& body, const std::string& extra = "")
{
    return "Content-Type: " + type + "\n" + extra + "\n" + body + "\n";
}

// Each part must end in a line feed so that the next delimiter starts on a line of its own; the
// results of Part and of this function both do, which lets them nest. A nested multipart needs a
// boundary different from the outer one, or its delimiters would end the outer part. The From and
// Subject lines are written at each level.
std::string Multipart(const std::string& subtype, const std::string& boundary,
                      const std::vector<std::string>& parts)
{
    std::string text = "From: a@example.org\nSubject: s\nContent-Type: multipart/" + subtype +
                       "; boundary=\"" + boundary + "\"\n\n";
    for (const std::string& part : parts)
        text += "--" + boundary + "\n" + part;
    return text + "--" + boundary + "--\n";
}

TEST(Message, ReduceToPlainTextForEachRootType)
{
    // The two texts differ in their first word, so a result shows whether it came from the plain
    // part or was converted from the HTML.
    const std::string plain = Part("text/plain", "Plain words");
    const std::string html = Part("text/html", "<p>Html words</p>");
    const std::string image = Part(
        "image/png", "iVBORw0KGgo=", "Content-Transfer-Encoding: base64\nContent-ID: <img1>\n");
    const std::string file =
        Part("application/pdf", "JVBERi0=",
             "Content-Transfer-Encoding: base64\nContent-Disposition: attachment; "
             "filename=\"a.pdf\"\n");
    const std::string alternative = Multipart("alternative", "alt", {plain, html});
    const std::string related = Multipart(
        "related", "rel", {Part("text/html", "<img src=\"cid:img1\"> Html words"), image});
    // A root that is text, alternative or related shrinks to one text part, and the image that
    // served the HTML goes with it. Under a mixed root only the text is reduced: the attachment
    // stays in second place. Where both forms exist, the existing plain part wins over converting
    // the HTML. A root with no text gives false and keeps its shape.
    const ReduceCase cases[] = {
        {"plain", "From: a@example.org\n" + plain, true, "text/plain", "Plain words"},
        {"html", "From: a@example.org\n" + html, true, "text/plain", "Html words"},
        {"alternative", alternative, true, "text/plain", "Plain words"},
        {"related", related, true, "text/plain", "Html words"},
        {"mixed with html", Multipart("mixed", "mix", {html, file}), true,
         "multipart/mixed[text/plain,application/pdf]", "Html words"},
        {"mixed with alternative",
         Multipart("mixed", "mix", {Multipart("alternative", "alt", {plain, html}), file}), true,
         "multipart/mixed[text/plain,application/pdf]", "Plain words"},
        {"image alone", "From: a@example.org\n" + image, false, "image/png", ""},
    };
    for (const ReduceCase& test : cases) {
        SCOPED_TRACE(test.name);
        CMessage message;
        message.Parse(test.mime);
        EXPECT_EQ(message.ReduceToPlainText(), test.result);
        EXPECT_EQ(Shape(message.GetRoot()), test.shape);
        // A search rather than a comparison, so line ends or spaces left around converted text do
        // not matter.
        EXPECT_NE(message.GetBody().find(test.plainText), std::string::npos) << message.GetBody();
        EXPECT_EQ(message.GetFrom(), "a@example.org");
        // Reads as an implication: a true result requires a plain message, while a false one
        // demands nothing.
        EXPECT_TRUE(message.IsPlainText() || !test.result);
    }
}

TEST(Message, AppendAndTransformReachHeadersAndBothBodies)
{
    CMessage message = AddressedMessage();
    message.SetSubject("News for %Name%");
    message.SetBody("<html><body><p>Dear %Name%</p></body></html>", true);
    // Plain text added to an HTML body is turned into markup, with a break before it, and goes in
    // ahead of the closing body tag. Text placed after that tag would be outside the document.
    message.AppendText("Bye", false);
    EXPECT_NE(message.GetBody().find("<BR>\nBye</body>"), std::string::npos) << message.GetBody();

    std::vector<bool> htmlFlags;
    // The callback edits the text in place and may be called for header values as well as bodies.
    // Its loop ends because the replacement does not contain the placeholder; 6 is the length of
    // "%Name%".
    message.TransformText([&](std::string& text, bool isHtml) {
        htmlFlags.push_back(isHtml);
        for (std::size_t at; (at = text.find("%Name%")) != std::string::npos;)
            text.replace(at, 6, "Ann");
    });
    EXPECT_EQ(message.GetSubject(), "News for Ann");
    EXPECT_NE(message.GetBody().find("Dear Ann"), std::string::npos);
    EXPECT_NE(message.GetPlainText().find("Dear Ann"), std::string::npos);
    // Exactly one call may carry the HTML flag, so header values and plain text must arrive with
    // false, and the HTML body must not be visited twice.
    EXPECT_EQ(std::count(htmlFlags.begin(), htmlFlags.end(), true), 1);
}

TEST(Message, SaveLoadSaveIsByteIdentical)
{
    const std::filesystem::path folder = testsupport::MakeScratchFolder("message");
    const std::filesystem::path document = folder / "Report 2024.pdf";
    // 100 bytes become 136 base64 characters, more than fit on one line, so line breaks inside the
    // encoded body are part of the round trip. The bytes are not valid UTF-8 either, so they must
    // not be handled as text.
    testsupport::WriteFileBytes(document, std::string(100, '\xC3'));

    CMessage message = AddressedMessage();
    message.SetSubject("Grüße – spring");
    message.SetBody("<html><body><p>Caf\xC3\xA9 " + std::string(90, 'x') + "</p></body></html>",
                    true);
    // The length of 10 is needed because the data holds a zero byte: built from the literal alone,
    // the string would stop after 8 bytes.
    const std::string id = message.AddEmbeddedImage(
        "logo.png", std::string("\x89PNG\r\n\x1a\n\0\x01", 10), "image/png");
    // The id is known only once the image has been added, so the HTML that refers to it is set
    // afterwards. Setting a body must therefore keep the embedded images already there.
    message.SetBody("<html><body><img src=\"cid:" + id + "\"><p>Hello</p></body></html>", true);
    message.AddAttachment(document);

    const std::filesystem::path first = folder / "first.eml";
    const std::filesystem::path second = folder / "second.eml";
    ASSERT_TRUE(message.SaveToFile(first));
    CMessage loaded;
    ASSERT_TRUE(loaded.LoadFromFile(first));
    ASSERT_TRUE(loaded.SaveToFile(second));
    const std::string bytes = testsupport::ReadFileBytes(first);
    EXPECT_EQ(testsupport::ReadFileBytes(second), bytes);
    // Text in memory uses LF while the file uses CR LF. Two LFs in a row could only come from a
    // blank line written without its CR.
    EXPECT_NE(bytes.find("\r\n\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("\n\n"), std::string::npos) << "every line ends in CR LF";
    EXPECT_EQ(Shape(loaded.GetRoot()),
              "multipart/mixed[multipart/related[multipart/alternative[text/plain,text/html],"
              "image/png],application/pdf]");
    EXPECT_EQ(loaded.GetAttachmentCount(), 2u); // the image counts once parsed

    // A received message keeps its bytes through a second save as well.
    CMessage received;
    ASSERT_TRUE(
        received.LoadFromFile(testsupport::FixturePath("mime/messages/outlook-related-crlf.eml")));
    // The first save already comes from the parsed tree, so the comparison is between two saves,
    // not with the bytes of the fixture. Loading into a message that was used above also has to
    // replace its old content completely.
    ASSERT_TRUE(received.SaveToFile(first));
    ASSERT_TRUE(loaded.LoadFromFile(first));
    ASSERT_TRUE(loaded.SaveToFile(second));
    EXPECT_EQ(testsupport::ReadFileBytes(second), testsupport::ReadFileBytes(first));
}

TEST(Message, ABodyInACharsetThatCannotBeReadIsNeverLost)
{
    CMessage message;
    message.Parse("Content-Type: text/plain; charset=\"x-no-such-charset\"\n"
                  "Content-Transfer-Encoding: 8bit\n\nCaf\xE9 au lait\n");
    // Only the ASCII letters before the 8-bit byte are checked, which leaves open how that byte is
    // shown.
    EXPECT_NE(message.GetPlainText().find("Caf"), std::string::npos);
    // Appending reads the body and writes it back. If unreadable text were taken as empty here,
    // the message would afterwards hold nothing but "Bye".
    message.AppendText("Bye", false);
    EXPECT_NE(message.GetBody().find("au lait\nBye"), std::string::npos) << message.GetBody();
}

TEST(Message, LoadingAnEmptyOrMissingFileChangesNothing)
{
    const std::filesystem::path folder = testsupport::MakeScratchFolder("load");
    testsupport::WriteFileBytes(folder / "empty.eml", "");
    CMessage message = AddressedMessage();
    // Both failures return false instead of throwing. The message is checked after both calls, so
    // a load that cleared it before reading would be noticed.
    EXPECT_FALSE(message.LoadFromFile(folder / "empty.eml"));
    EXPECT_FALSE(message.LoadFromFile(folder / "missing.eml"));
    ExpectOtherFields(message);
}

} // namespace

namespace {

// The header text must consist of whole lines ending in a line feed, since the Subject line is
// added straight after it; it may hold several fields.
CMessage Received(const std::string& header)
{
    CMessage message;
    message.Parse(header + "Subject: x\n\nbody\n");
    return message;
}

// Address fields of received mail are read as addresses before their names are decoded: what a
// name decodes to never changes which address it belongs to.
TEST(Message, ReadsReceivedAddressesBeforeDecodingTheirNames)
{
    struct Case {
        std::string field;
        std::string address;
        std::string name;
    };
    const Case cases[] = {
        {"=?iso-8859-1?Q?M=FCller=2C_Hans?= <hans@example.de>", "hans@example.de",
         "M\xC3\xBCller, Hans"},
        {"=?utf-8?Q?=22X=22_=3Cother=40example=2Eorg=3E?= <real@example.com>",
         "real@example.com", "\"X\" <other@example.org>"},
        {"\"=?utf-8?Q?Evil?= <evil@x.org>\" <real@example.com>", "real@example.com",
         "Evil <evil@x.org>"},
        {"=?utf-8?B?QW5uLCA8YUB4Lm9yZz4=?= <b@y.org>", "b@y.org", "Ann, <a@x.org>"},
        {"'Ann' Doe <ann@example.com>", "ann@example.com", "'Ann' Doe"},
        {"J\xC3\xB6rg <j@x.de>", "j@x.de", "J\xC3\xB6rg"},
        {"J\xF6rg <j@x.de>", "j@x.de", "J\xC3\xB6rg"}, // Windows-1252 bytes
        {"=?utf-8?Q?a=FF?= <a@x.org>", "a@x.org", "a\xC3\xBF"},
        {"Team: a@x.org, b@x.org;", "a@x.org", ""},
        // Names with a bare comma, as some mail programs write them: one sender.
        {"Smith, John <john@example.com>", "john@example.com", "Smith, John"},
        {"Smith, J. R. , john@example.com", "john@example.com", "Smith, J. R."},
    };
    for (const Case& item : cases) {
        CMessage received = Received("From: " + item.field + "\n");
        EXPECT_EQ(received.GetFromAddress(), item.address) << item.field;
        EXPECT_EQ(received.GetFromName(), item.name) << item.field;

        // A reply addressed from the read form writes a valid, encoded header that reads back
        // as the same one address.
        CMessage reply;
        reply.SetTo(received.GetFrom());
        CMessage sent;
        sent.Parse(reply.GetText());
        EXPECT_EQ(sent.GetToAddress(), item.address) << item.field;
        EXPECT_EQ(sent.GetToName(), item.name) << item.field;
        // The loop variable is unsigned on purpose: where char is signed, bytes from 0x80 up would
        // be negative and pass the comparison.
        for (unsigned char c : reply.GetHeaderText())
            EXPECT_TRUE(c < 0x80) << "8-bit byte in " << reply.GetHeaderText();
    }
    EXPECT_EQ(Received("From: =?iso-8859-1?Q?M=FCller=2C_Hans?= <hans@example.de>\n").GetFrom(),
              "\"M\xC3\xBCller, Hans\" <hans@example.de>");
    CMessage reply;
    // The read form quotes the name because of its comma; unquoted, it would be read back as two
    // recipients. In the stored field the comma is hidden as =2C inside the encoded word, so the
    // quotes are no longer needed.
    reply.SetTo("\"M\xC3\xBCller, Hans\" <hans@example.de>");
    EXPECT_EQ(reply.GetRoot()->GetHeader().Find("To")->value,
              "=?utf-8?Q?M=C3=BCller=2C_Hans?= <hans@example.de>");
}

// Only the fields that name one mailbox take a bare comma for part of a name; a recipient field,
// or a sender field with two addresses, keeps every entry.
TEST(Message, ABareCommaJoinsANameOnlyInSenderFields)
{
    const CMessage received = Received("From: Smith, John <john@example.com>\n"
                                       "Sender: Smith, John <john@example.com>\n"
                                       "Reply-To: Smith, John <john@example.com>\n"
                                       "To: Smith, John <john@example.com>\n"
                                       "CC: Smith, John <john@example.com>\n");
    // Quotes in the result show that the name was joined to its address. In To and CC "Smith"
    // remains an entry of its own, so the text comes back unquoted.
    for (const char* field : {"From", "Reply-To"})
        EXPECT_EQ(received.GetHeader(field), "\"Smith, John\" <john@example.com>") << field;
    const HeaderField& sender = *received.GetRoot()->GetHeader().Find("Sender");
    EXPECT_EQ(ReadFieldAddresses(sender).Format(), "\"Smith, John\" <john@example.com>");
    for (const char* field : {"To", "CC"})
        EXPECT_EQ(received.GetHeader(field), "Smith, John <john@example.com>") << field;
    EXPECT_EQ(Received("From: Ann, ann@example.org, bob@example.org\n").GetHeader("From"),
              "Ann, ann@example.org, bob@example.org");
}

// Every recipient of a received field is kept, groups included.
TEST(Message, KeepsEveryRecipientAndGroup)
{
    // The field lacks a comma between the first two addresses and has a line fold inside the
    // group. Reading supplies the comma and removes the fold.
    CMessage received = Received("To: Ann <a@x.org> Lee <b@y.org>, Team: c@x.org,\n d@x.org;\n"
                                 "Cc: undisclosed-recipients:;\n");
    EXPECT_EQ(received.GetTo(), "Ann <a@x.org>, Lee <b@y.org>, Team: c@x.org, d@x.org;");
    EXPECT_EQ(received.GetCC(), "undisclosed-recipients:;");
    EmailAddressList to = ReadFieldAddresses(*received.GetRoot()->GetHeader().Find("To"));
    // The size counts single addresses, not entries: two on their own plus two group members, so
    // index 3 is the last member of the group.
    ASSERT_EQ(to.size(), 4u);
    EXPECT_EQ(to[3].GetAddress(), "d@x.org");

    CMessage forward;
    // Passing the read form to the setters must keep the group syntax, including a group without
    // members, which has no address to hold on to.
    forward.SetTo(received.GetTo());
    forward.SetCC(received.GetCC());
    EXPECT_NE(forward.GetHeaderText().find("To: Ann <a@x.org>,Lee <b@y.org>,Team:c@x.org,d@x.org;\n"),
              std::string::npos)
        << forward.GetHeaderText();
    EXPECT_NE(forward.GetHeaderText().find("CC: undisclosed-recipients:;\n"), std::string::npos)
        << forward.GetHeaderText();
}

} // namespace

namespace {

// Received mail is outside input: odd structures and odd fields are handled, never an exception.
TEST(Message, AddsFootersAndFillsFieldsOfOddReceivedMail)
{
    // The inner multipart names a boundary that its body never uses, so it has no parts. Code that
    // looks for the text and takes a first child without checking the count would fail on it.
    for (std::string kind : {"alternative", "related"}) {
        CMessage message;
        message.Parse("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n"
                      "Hello\n--b\nContent-Type: multipart/" +
                      kind +
                      "; boundary=never-used\n\nno delimiter here\n--b\n"
                      "Content-Type: application/pdf\n\nPDF\n--b--\n");
        ASSERT_NO_THROW(message.AppendText("-- footer", false)) << kind;
        ASSERT_NO_THROW(message.PrependText("<p>header</p>", true)) << kind;
        EXPECT_NE(message.GetPlainText().find("Hello"), std::string::npos) << kind;
        EXPECT_NE(message.GetPlainText().find("-- footer"), std::string::npos) << kind;
        EXPECT_NE(message.GetBody().find("<p>header</p>"), std::string::npos) << kind;
        EXPECT_NE(message.GetText().find("no delimiter here"), std::string::npos)
            << kind << ": the part kept unparsed stays";
    }

    CMessage received;
    // The first three names could not be set by name, and X-A occurs twice. A transform that wrote
    // values back through the name would throw on the former and change the first X-A twice, so
    // each field has to be changed where it stands.
    received.Parse(": empty name $(x)\nX Spam Flag: $(x)\nX-Ctl\x01: $(x)\nX-A: $(x) one\n"
                   "X-A: $(x) two\nX-Drop: $(drop)\nSubject: Hi $(x)\n\nBody $(x)\n");
    ASSERT_NO_THROW(received.TransformText([](std::string& text, bool) {
        for (std::size_t at = text.find("$(x)"); at != std::string::npos; at = text.find("$(x)"))
            text.replace(at, 4, "Ann");
        if (text == "$(drop)")
            text.clear();
    }));
    const CMimeHeader& header = received.GetRoot()->GetHeader();
    ASSERT_EQ(header.size(), 7u) << received.GetHeaderText();
    EXPECT_EQ(header.GetFields()[0].value, "empty name Ann");
    EXPECT_EQ(header.GetFields()[1].value, "Ann");
    EXPECT_EQ(header.GetFields()[2].value, "Ann");
    EXPECT_EQ(header.GetFields()[3].value, "Ann one");
    EXPECT_EQ(header.GetFields()[4].value, "Ann two") << "the second field changes itself";
    EXPECT_EQ(received.GetSubject(), "Hi Ann");
    EXPECT_FALSE(header.HasField("X-Drop")) << "a field filled with nothing is removed";
    EXPECT_EQ(received.GetBody(), "Body Ann");
}

TEST(Message, RemovesAttachmentsWhereverTheyStand)
{
    CMessage message;
    // Attachments are numbered through the whole tree: 0 is the image inside the related part, 1
    // the PDF beside it. Taking 0 as an index into the root's children would remove the entire
    // related part, HTML included.
    message.Parse("Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                  "Content-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n"
                  "<img src=\"cid:i1\">\n--r\nContent-Type: image/png\nContent-ID: <i1>\n\nPNG\n--r--\n"
                  "--b\nContent-Type: application/pdf\n\nPDF\n--b--\n");
    ASSERT_EQ(message.GetAttachmentCount(), 2u);
    ASSERT_NO_THROW(message.RemoveAttachment(0));
    ASSERT_EQ(message.GetAttachmentCount(), 1u);
    EXPECT_EQ(message.GetAttachment(0)->GetMediaType(), "application");
    EXPECT_EQ(message.GetText().find("PNG"), std::string::npos);
}

} // namespace
