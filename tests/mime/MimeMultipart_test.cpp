/*
 * Builds multipart trees from text or part by part, and checks how they are cut, normalised,
 * rendered and copied. CreateMimeEntity parses a text into the class that its header calls for,
 * and the tests compare the tree as a short string made by Shape. Where parts are put in by hand,
 * Normalize brings them into order before the tree is compared. Rendered text is often parsed
 * again and must come out the same. TextPart, ImagePart and Message supply the input, and the
 * result of Message can itself serve as a part of another one.
 */
#include "mime/Message.h"
#include "mime/MimeAttachment.h"
#include "mime/MimeEntityFactory.h"
#include "mime/MimeMultipartAlternative.h"
#include "mime/MimeMultipartMixed.h"
#include "mime/MimeMultipartRelated.h"
#include "mime/MimeText.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using EntityPtr = std::shared_ptr<CMimeEntity>;

// The class of the entity a factory made (named first, so that typeid reads no call).
const std::type_info& MadeType(const EntityPtr& entity)
{
    // The entity must not be null. Its class has virtual methods, so typeid of the reference gives
    // the class of the object itself, not the declared one.
    const CMimeEntity& made = *entity;
    return typeid(made);
}

std::shared_ptr<CMimeText> TextPart(const std::string& contentType, const std::string& body)
{
    auto part = std::make_shared<CMimeText>();
    part->SetContentType(contentType);
    part->SetBody(body);
    return part;
}

std::shared_ptr<CMimeAttachment> ImagePart(const std::string& contentId)
{
    auto part = std::make_shared<CMimeAttachment>();
    part->SetHeaderValue("Content-Type", "image/png");
    // "<>" is not empty and therefore does produce a Content-ID field, one with brackets but no
    // id.
    if (!contentId.empty())
        part->SetHeaderValue("Content-ID", contentId);
    return part;
}

// "type/subtype" of each part, children in brackets: "multipart/mixed[text/plain,image/png]".
std::string Shape(const EntityPtr& entity)
{
    std::string shape = entity->GetMediaType() + "/" + entity->GetMediaSubtype();
    // Brackets depend on the class and not on the media type: a multipart held as an attachment or
    // as a plain CMimeEntity is shown without any.
    auto* multipart = dynamic_cast<CMimeMultipart*>(entity.get());
    if (!multipart)
        return shape;
    shape += "[";
    for (std::size_t index = 0; index < multipart->GetPartCount(); ++index)
        shape += (index ? "," : "") + Shape(multipart->GetPart(index));
    return shape + "]";
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // A line break at the end of the text adds no empty last line, which the exact line counts
    // rely on.
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::string Message(const std::string& contentType, const std::vector<std::string>& parts,
                    const std::string& boundary = "b1", bool closed = true)
{
    // The parts {"x"} with boundary "b1" give the header, a blank line and then
    // "--b1\nx\n--b1--\n". With closed set to false the last line is left out.
    std::string text = "Content-Type: " + contentType + "; boundary=\"" + boundary + "\"\n\n";
    for (const std::string& part : parts)
        text += "--" + boundary + "\n" + part + "\n";
    if (closed)
        text += "--" + boundary + "--\n";
    return text;
}

const std::string kPlain = "Content-Type: text/plain\n\nplain text";
const std::string kHtml = "Content-Type: text/html\n\n<p>html text</p>";
const std::string kPdf =
    "Content-Type: application/pdf\nContent-Disposition: attachment; filename=a.pdf\n"
    "Content-Transfer-Encoding: base64\n\nJVBERg==";

TEST(MimeMultipart, NewPartsRenderTheirHeaderAndClosingLine)
{
    CMimeMultipartRelated related;
    std::string boundary = related.GetBoundary();
    // The generated boundary begins with two dashes of its own, so its delimiter lines start with
    // four.
    EXPECT_EQ(boundary.rfind("--next_part", 0), 0u);
    std::vector<std::string> lines = Lines(related.GetText());
    // The lines are the type, the folded boundary parameter, the blank line that ends the header,
    // an empty line where a preamble would stand, and the closing delimiter.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Content-Type: multipart/related");
    EXPECT_EQ(lines[1], "\t;boundary=\"" + boundary + "\"");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "--" + boundary + "--");
    // Two new objects must not share a boundary, since one nested in the other would then have the
    // same delimiter lines.
    EXPECT_NE(CMimeMultipartMixed().GetBoundary(), CMimeMultipartMixed().GetBoundary());
}

TEST(MimeMultipart, ReadsAndWritesTheBoundary)
{
    // Quotes let a blank into the boundary; unquoted, it ends at a blank or semicolon, and a
    // backslash is an ordinary character. The form with "*=" carries a charset and percent codes,
    // so "x%2Dy" reads as "x-y". Without a semicolon before it, "boundary=" is no parameter.
    const std::pair<std::string, std::string> reads[] = {
        {"multipart/mixed; BOUNDARY=\"a b\"", "a b"},
        {"multipart/mixed; boundary=abc;x=1", "abc"},
        {"multipart/mixed; boundary=abc def", "abc"},
        {"multipart/mixed; boundary=a\\b", "a\\b"},
        {"multipart/mixed; boundary*=us-ascii''x%2Dy", "x-y"},
        {"multipart/mixed boundary=abc", ""},
        {"multipart/mixed", ""},
    };
    for (const auto& [contentType, boundary] : reads) {
        CMimeMultipartMixed part(kEmptyHeader);
        part.SetContentType(contentType);
        EXPECT_EQ(part.GetBoundary(), boundary) << contentType;
    }

    CMimeMultipartMixed part(kEmptyHeader);
    // With no Content-Type field present, setting the boundary also writes the media type that
    // belongs to the class.
    part.SetBoundary("b1");
    EXPECT_EQ(part.GetHeader().GetFields()[0].value, "multipart/mixed;\n\tboundary=\"b1\"");
    // The old boundary "a" also occurs in "multipart" and "boundary", so replacing it by a plain
    // text search would damage the rest of the field.
    part.SetContentType("multipart/mixed; boundary=a");
    part.SetBoundary("zz");
    EXPECT_EQ(part.GetHeaderValue("Content-Type"), "multipart/mixed; boundary=zz")
        << "only the parameter changes, never text that holds the old boundary";
    // Adding the type parameter must not lose the boundary, which ends up last, quoted and on a
    // folded line.
    part.SetTypeParameter("multipart", "alternative");
    EXPECT_EQ(part.GetHeader().GetFields()[0].value,
              "multipart/mixed; type=\"multipart/alternative\"\n\t;boundary=\"zz\"");
}

TEST(MimeMultipart, ParsesWhatItRenders)
{
    auto root = CreateMimeEntity(
        "From: a@b.c\nContent-Type: multipart/mixed; boundary=\"outer\"\n\npreamble\n--outer\n" +
        Message("multipart/alternative", {kPlain, kHtml}, "inner") + "\n--outer\n" + kPdf +
        "\n--outer--\nepilogue\n");
    EXPECT_EQ(Shape(root), "multipart/mixed[multipart/alternative[text/plain,text/html],"
                           "application/pdf]");
    EXPECT_EQ(root->GetBody(), "preamble");
    std::string rendered = root->GetText();
    // The first rendering may differ from the source text, so stability is measured between the
    // first and second rendering.
    auto again = CreateMimeEntity(rendered);
    EXPECT_EQ(again->GetText(), rendered);
    auto copy = root->Clone();
    EXPECT_EQ(copy->GetText(), rendered);
    auto* copyRoot = dynamic_cast<CMimeMultipart*>(copy.get());
    // The change is made in a part of the copy, because a clone that copied only the list of parts
    // would pass it on to the source.
    copyRoot->GetPart(1)->SetHeaderValue("Content-Disposition", "inline");
    EXPECT_EQ(root->GetText(), rendered) << "a clone shares no part with its source";
}

// The epilogue after the closing delimiter is no part of any body, and is written back as it was.
TEST(MimeMultipart, KeepsTheEpilogueOutOfTheBodies)
{
    std::string text = "Content-Type: multipart/mixed; boundary=\"b\"\n\npreamble\n--b\n" + kPlain +
                       "\n--b\n" + kPdf + "\n--b--\nepilogue line 1\nepilogue line 2\n";
    auto root = CreateMimeEntity(text);
    auto* multipart = dynamic_cast<CMimeMultipart*>(root.get());
    ASSERT_NE(multipart, nullptr);
    ASSERT_EQ(multipart->GetPartCount(), 2u);
    EXPECT_EQ(multipart->GetPart(0)->GetBody().find("epilogue"), std::string::npos);
    EXPECT_EQ(root->GetBody(), "preamble");
    std::string rendered = root->GetText();
    // The 38 characters are "--b--" with its line break (6) and two epilogue lines of 16 each.
    EXPECT_EQ(rendered.substr(rendered.size() - 38), "--b--\nepilogue line 1\nepilogue line 2\n");
    EXPECT_EQ(CreateMimeEntity(rendered)->GetText(), rendered);
    EXPECT_EQ(root->Clone()->GetText(), rendered);
}

// A nested multipart that reuses its parent's boundary keeps its own parts.
TEST(MimeMultipart, NestedPartsThatReuseTheBoundaryStayNested)
{
    // The first "--b--" closes the inner multipart, the "--b" after it opens the next part of the
    // outer one, and the last "--b--" closes the outer. Counting each delimiter for the outer part
    // would flatten the tree.
    std::string text = "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                       "Content-Type: multipart/alternative; boundary=b\n\n--b\n" +
                       kPlain + "\n--b\n" + kHtml + "\n--b--\n--b\n" + kPdf + "\n--b--\n";
    CMessage message;
    message.Parse(text);
    EXPECT_EQ(Shape(message.GetRoot()),
              "multipart/mixed[multipart/alternative[text/plain,text/html],application/pdf]");
    EXPECT_EQ(message.GetPlainText(), "plain text");
    EXPECT_EQ(Shape(CreateMimeEntity(message.GetText())), Shape(message.GetRoot()));
}

TEST(MimeMultipart, CutsPartsAtDelimiterLinesOnly)
{
    // Without a closing delimiter the last part runs to the end; white-space sections make no
    // part; a longer boundary that begins with this one is no delimiter; CR LF lines work.
    auto root = CreateMimeEntity(Message("multipart/mixed", {kPlain, "  \n", kPdf}, "b1", false));
    EXPECT_EQ(Shape(root), "multipart/mixed[text/plain,application/pdf]");
    auto* multipart = dynamic_cast<CMimeMultipart*>(root.get());
    ByteVector pdf;
    // Decoding undoes the transfer encoding, so the last part also shows that nothing of its body
    // was cut although no closing line follows.
    multipart->GetPart(1)->GetDecodedBody(pdf);
    EXPECT_EQ(std::string(pdf.begin(), pdf.end()), "%PDF");

    std::string nested = "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
                         "Content-Type: text/plain\r\n\r\nsee --b1 and\r\n--b1x not a "
                         "delimiter\r\n--b1 \t\r\n" +
                         kPdf + "\r\n--b1--";
    root = CreateMimeEntity(nested);
    multipart = dynamic_cast<CMimeMultipart*>(root.get());
    ASSERT_NE(multipart, nullptr);
    ASSERT_EQ(multipart->GetPartCount(), 2u);
    // The CR LF breaks come out as LF, and the break just before a delimiter line belongs to the
    // delimiter, not to the body. The line "--b1 \t" still cuts, since blanks and TABs may follow
    // a boundary.
    EXPECT_EQ(multipart->GetPart(0)->GetBody(), "see --b1 and\n--b1x not a delimiter");

    CMimeMultipartMixed failed(kEmptyHeader);
    // A multipart without any delimiter line makes Parse return false, yet the text behind the
    // header is available as the body. A text that has no body at all fails as well.
    EXPECT_FALSE(failed.Parse("Content-Type: multipart/mixed; boundary=x\n\nno delimiter\n"));
    EXPECT_EQ(failed.GetBody(), "no delimiter") << "the body is kept";
    EXPECT_FALSE(failed.Parse("Content-Type: multipart/mixed; boundary=x"));
}

TEST(MimeMultipart, KeepsUndelimitedMultipartsWhole)
{
    // The declared boundary ends in an underscore that the lines in the body lack, so none of them
    // is a delimiter. The factory then falls back to a plain CMimeEntity, which gives the text
    // back unchanged.
    std::string text = "Content-Type: multipart/mixed; boundary=BOUNDARY_\n\n--BOUNDARY\n"
                       "Content-Type: text/plain\n\nmessage 1\n--BOUNDARY--";
    auto root = CreateMimeEntity(text);
    EXPECT_EQ(MadeType(root), typeid(CMimeEntity));
    EXPECT_EQ(root->GetText(), text);
}

TEST(MimeMultipart, MergesNestedMultipartsThatMayMerge)
{
    auto root = CreateMimeEntity(Message(
        "multipart/mixed", {Message("multipart/mixed", {kPdf, kPdf}, "b2"),
                            Message("multipart/related", {"Content-Type: image/gif\n\nR0lG"}, "b3"),
                            Message("multipart/alternative", {kPlain, kHtml}, "b4")}));
    // The inner mixed and related parts dissolve and their parts move up. The alternative stays
    // one unit, because its parts are versions of the same text, and it goes ahead of the
    // attachments.
    EXPECT_EQ(Shape(root), "multipart/mixed[multipart/alternative[text/plain,text/html],"
                           "application/pdf,application/pdf,image/gif]");
}

TEST(MimeMultipart, KeepsPartsThatAnAlternativeRefuses)
{
    // At the top: the alternative is wrapped in a mixed part that takes over its other fields.
    auto root = CreateMimeEntity("Subject: s\nMIME-Version: 1.0\n" +
                                 Message("multipart/alternative", {kPlain, kHtml, kPdf}));
    EXPECT_EQ(Shape(root), "multipart/mixed[multipart/alternative[text/plain,text/html],"
                           "application/pdf]");
    // The Subject must move to the new outermost part and leave the alternative, otherwise it
    // would be missing from the message or appear twice.
    EXPECT_EQ(root->GetHeaderValue("Subject"), "s");
    auto* mixed = dynamic_cast<CMimeMultipart*>(root.get());
    EXPECT_EQ(mixed->GetPart(0)->GetHeaderValue("Subject"), "");

    // Inside a mixed part: the refused parts join it. Apple Mail sends HTML with inline
    // attachments as a mixed part inside the alternative.
    root = CreateMimeEntity(
        Message("multipart/mixed",
                {Message("multipart/alternative",
                         {kPlain, Message("multipart/mixed", {kHtml, kPdf, kHtml}, "b3")}, "b2")}));
    // The inner mixed part is taken apart: its two HTML pieces end up in the single HTML part of
    // the alternative, and the attachment moves to the outer mixed part.
    EXPECT_EQ(Shape(root), "multipart/mixed[multipart/alternative[text/plain,text/html],"
                           "application/pdf]");
    EXPECT_EQ(CreateMimeEntity(root->GetText())->GetText(), root->GetText());

    // Called directly, the refused parts are handed to the caller.
    CMimeMultipartAlternative alternative(kEmptyHeader);
    // Parse succeeds although the attachment was refused, so the result alone does not tell that a
    // part is left over. A caller that skips TakeStrayParts loses it.
    ASSERT_TRUE(alternative.Parse(Message("multipart/alternative", {kPlain, kPdf})));
    EXPECT_EQ(alternative.GetPartCount(), 1u);
    EXPECT_EQ(alternative.TakeStrayParts().size(), 1u);
}

TEST(MimeMultipart, CapsTheNestingDepth)
{
    std::string text = kPlain;
    // Each round makes the text so far the first part of a new multipart with a boundary of its
    // own and adds a marker text, until the nesting is three times as deep as the limit.
    for (int level = 0; level < 3 * kMaxMimeNestingDepth; ++level)
        text = Message(level % 2 ? "multipart/mixed" : "multipart/related",
                       {text, "Content-Type: text/plain\n\nlevel " + std::to_string(level)},
                       "level" + std::to_string(level));
    auto root = CreateMimeEntity(text);
    std::string rendered = root->GetText();
    EXPECT_NE(rendered.find("plain text"), std::string::npos) << "the deepest text is kept";
    EXPECT_NE(rendered.find("level 0\n"), std::string::npos);
    EXPECT_EQ(CreateMimeEntity(rendered)->GetText(), rendered);
}

TEST(MimeMultipart, KeepsEveryPartOfHugeMessages)
{
    // Beyond the parts that go through the rules, parts are kept in the order they come.
    std::vector<std::string> parts;
    // Indexes divisible by 3 become attachments, the others numbered texts.
    for (int index = 0; index < 3 * kMaxRuledMimeParts; ++index)
        parts.push_back(index % 3 ? "Content-Type: text/plain\n\npart " + std::to_string(index)
                                  : kPdf);
    auto root = CreateMimeEntity(Message("multipart/mixed", parts));
    std::string rendered = root->GetText();
    // Starting at 1 in steps of 3 meets text parts only. The line break in the search keeps "part
    // 1" from being found in "part 10".
    for (int index = 1; index < 3 * kMaxRuledMimeParts; index += 3)
        ASSERT_NE(rendered.find("part " + std::to_string(index) + "\n"), std::string::npos)
            << index;
    auto* mixed = dynamic_cast<CMimeMultipart*>(root.get());
    // Only a lower bound is checked, since parts that go through the rules may be merged with
    // others.
    EXPECT_GT(mixed->GetPartCount(), static_cast<std::size_t>(2 * kMaxRuledMimeParts));
}

TEST(MimeMultipart, AddsTextToMixedAndAlternativeParts)
{
    auto mixed = std::make_shared<CMimeMultipartMixed>();
    mixed->AddPart(ImagePart("<a>"));
    mixed->AddPart(TextPart("text/html", "<p>hi</p>"));
    mixed->AddPart(TextPart("text/plain", "hi"));
    // The parts were added as image, HTML and plain text; normalising pairs the two texts with the
    // plain one first and moves the image behind them.
    mixed->Normalize();
    EXPECT_EQ(Shape(mixed),
              "multipart/mixed[multipart/alternative[text/plain,text/html],image/png]");

    auto alternative = std::dynamic_pointer_cast<CMimeMultipart>(mixed->GetPart(0));
    // A second plain text becomes no third part: it is joined to the existing one below a line of
    // 80 dashes.
    EXPECT_TRUE(alternative->AddPart(TextPart("text/plain", "more")));
    EXPECT_EQ(alternative->GetPartCount(), 2u);
    EXPECT_EQ(alternative->GetPart(0)->GetBody(), "hi\n" + std::string(80, '-') + "\n\nmore");
    // An alternative takes texts and related parts but refuses attachments and mixed parts, and
    // AddPart reports this by its result.
    EXPECT_FALSE(alternative->AddPart(ImagePart("<b>")));
    EXPECT_FALSE(alternative->AddPart(std::make_shared<CMimeMultipartMixed>()));
    EXPECT_TRUE(alternative->AddPart(std::make_shared<CMimeMultipartRelated>()));

    CMimeMultipartAlternative htmlOnly;
    // With HTML alone, normalising derives the plain version from it: paragraphs are parted by a
    // blank line and "&amp;" becomes "&". It goes first, because readers of an alternative prefer
    // the last version they can show.
    htmlOnly.PushPart(TextPart("text/html", "<p>One</p><p>Two &amp; three</p>"));
    htmlOnly.Normalize();
    ASSERT_EQ(htmlOnly.GetPartCount(), 2u);
    EXPECT_EQ(htmlOnly.GetPart(0)->GetMediaSubtype(), "plain");
    EXPECT_EQ(htmlOnly.GetPart(0)->GetBody(), "One\n\nTwo & three");
    EXPECT_EQ(htmlOnly.GetPart(1)->GetMediaSubtype(), "html");
}

TEST(MimeMultipart, OrdersMixedPartsCanonically)
{
    CMimeMultipartMixed mixed;
    mixed.PushPart(ImagePart("<a>"));
    mixed.PushPart(TextPart("text/plain", "only text"));
    // This entity is neither text nor attachment, so it takes the place between them, at index 1.
    mixed.PushPart(std::make_shared<CMimeEntity>());
    mixed.Normalize();
    EXPECT_EQ(mixed.GetPart(0)->GetMediaSubtype(), "plain");
    EXPECT_EQ(mixed.GetPart(2)->GetMediaType(), "image") << "attachments go last";

    CMimeMultipartMixed both;
    both.PushPart(TextPart("text/html", "<i>x</i>"));
    both.PushPart(ImagePart("<a>"));
    both.PushPart(TextPart("text/plain", "x"));
    both.Normalize();
    // Shape takes a shared pointer, so a local object is handed over as a copy.
    EXPECT_EQ(Shape(std::make_shared<CMimeMultipartMixed>(both)),
              "multipart/mixed[multipart/alternative[text/plain,text/html],image/png]");
    EXPECT_EQ(both.FindPart("IMAGE", "png"), -1) << "attachments are not found";
    EXPECT_EQ(both.FindPart("multipart", "alternative"), 0);
}

TEST(MimeMultipart, SetsTheMessageText)
{
    CMimeMultipartAlternative alternative;
    // The flag tells whether the text is HTML. Plain text also fills the HTML version, where "&"
    // must be escaped and each line break gets a "<br>" to stay visible.
    alternative.SetText("a & b\nline", false);
    ASSERT_EQ(alternative.GetPartCount(), 2u);
    EXPECT_EQ(alternative.GetPart(0)->GetBody(), "a & b\nline");
    EXPECT_EQ(alternative.GetPart(1)->GetBody(), "<html><body>a &amp; b<br>\nline</body></html>");

    CMimeMultipartMixed mixed;
    mixed.PushPart(TextPart("text/plain", "old"));
    mixed.PushPart(ImagePart("<a>"));
    // The old plain text is replaced, not joined: HTML input brings an alternative with a derived
    // plain version, and the image stays.
    mixed.SetText("<p>new</p>", true);
    auto shared = std::make_shared<CMimeMultipartMixed>(mixed);
    EXPECT_EQ(Shape(shared),
              "multipart/mixed[multipart/alternative[text/plain,text/html],image/png]");
    EXPECT_NE(mixed.GetHeaderValue("Content-Type").find("type=\"multipart/alternative\""),
              std::string::npos);
    // Plain input turns the alternative back into a single text part, which stands behind the
    // image here.
    mixed.SetText("plain again", false);
    EXPECT_EQ(Shape(std::make_shared<CMimeMultipartMixed>(mixed)),
              "multipart/mixed[image/png,text/plain]");
}

TEST(MimeMultipart, DropsImagesNoTextReferences)
{
    CMimeMultipartRelated related;
    related.PushPart(TextPart("text/html", "<img src=\"cid:kept@x\"><img src=\"cid:gone@x\">"));
    related.PushPart(ImagePart("<kept@x>"));
    related.PushPart(ImagePart("<gone@x>"));
    // An image with an empty id cannot be referenced by any text and is dropped too.
    related.PushPart(ImagePart("<>"));
    // The new text decides: the old HTML referred to both images, the new one only to "kept@x".
    related.SetText("<img src=\"cid:kept@x\">", true);
    EXPECT_EQ(Shape(std::make_shared<CMimeMultipartRelated>(related)),
              "multipart/related[multipart/alternative[text/plain,text/html],image/png]");
    // GetContentId returns the id without its angle brackets, the form in which a "cid:" link
    // names it.
    EXPECT_EQ(related.GetPart(1)->GetContentId(), "kept@x");

    // Plain text that mentions no id leaves the last image without a reference, so it goes as
    // well.
    related.SetText("plain text now", false);
    EXPECT_EQ(Shape(std::make_shared<CMimeMultipartRelated>(related)),
              "multipart/related[text/plain]");
    // A bare mention of the id in the text is enough, even inside a longer word, but case counts.
    // A null text refers to nothing.
    EXPECT_TRUE(CMimeMultipartRelated::IsReferenced("x", TextPart("text/plain", "xyz")));
    EXPECT_FALSE(CMimeMultipartRelated::IsReferenced("X", TextPart("text/plain", "xyz")));
    EXPECT_FALSE(CMimeMultipartRelated::IsReferenced("x", nullptr));
}

TEST(MimeEntityFactory, MakesTheClassTheHeaderAsksFor)
{
    EXPECT_EQ(MadeType(CreateMimeEntity("Content-Type: message/rfc822\n\nA: b\n\nc")),
              typeid(CMimeEntity));
    EXPECT_EQ(MadeType(CreateMimeEntity("Content-Type: TEXT/plain\n\nx")), typeid(CMimeText));
    // Without a Content-Type field the MIME default is plain text, so the factory makes a text
    // part.
    EXPECT_EQ(MadeType(CreateMimeEntity("\nno header")), typeid(CMimeText));
    // The attachment disposition outweighs the multipart type, so the content stays one attachment
    // and is not taken apart.
    EXPECT_EQ(MadeType(CreateMimeEntity("Content-Type: multipart/mixed; boundary=b\n"
                                       "Content-Disposition: attachment\n\n--b\n\nx\n--b--")),
              typeid(CMimeAttachment));
    EXPECT_EQ(MadeType(CreateMimeEntity(Message("multipart/related", {kHtml}))),
              typeid(CMimeMultipartRelated));
    // A multipart subtype without a class of its own is handled as mixed.
    EXPECT_EQ(MadeType(CreateMimeEntity(Message("multipart/report", {kPlain}))),
              typeid(CMimeMultipartMixed));
    // Even an empty text yields an entity, not a null pointer.
    EXPECT_EQ(MadeType(CreateMimeEntity("")), typeid(CMimeText));
}

} // namespace
