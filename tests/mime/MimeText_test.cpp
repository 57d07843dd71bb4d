#include "mime/MimeAttachment.h"
#include "mime/MimeText.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

std::shared_ptr<CMimeText> TextPart(const std::string& contentType, const std::string& body)
{
    auto part = std::make_shared<CMimeText>();
    part->SetContentType(contentType);
    part->SetBody(body);
    return part;
}

CMimeText ParsedText(const std::string& text)
{
    CMimeText part(kEmptyHeader);
    EXPECT_TRUE(part.Parse(text));
    return part;
}

TEST(MimeText, StartsAsEmptyPlainText)
{
    EXPECT_EQ(CMimeText().GetText(),
              "Content-Type: text/plain\nContent-Transfer-Encoding: 7bit\n\n");
}

TEST(MimeText, ChoosesItsTransferEncoding)
{
    struct EncodingCase {
        std::string text;
        std::string encoding;
        std::string contentType;
        std::string stored;
    };
    const EncodingCase cases[] = {
        {std::string(71, 'a'), "7bit", "text/plain", std::string(71, 'a')},
        {std::string(72, 'a'), "quoted-printable", "text/plain", std::string(72, 'a') + "=\n"},
        {"\xC3\xA9", "quoted-printable", "text/plain ;charset=\"utf-8\"", "=C3=A9=\n"},
        {"a\r\nb", "7bit", "text/plain", "a\nb"},
    };
    for (const EncodingCase& item : cases) {
        CMimeText part;
        part.SetBody(item.text);
        EXPECT_EQ(part.GetHeaderValue("Content-Transfer-Encoding"), item.encoding) << item.text;
        EXPECT_EQ(part.GetHeaderValue("Content-Type"), item.contentType) << item.text;
        EXPECT_EQ(part.GetStoredBody(), item.stored) << item.text;
    }
}

TEST(MimeText, GivesBackWhatWasSet)
{
    const std::string texts[] = {
        "short",
        std::string(200, 'x') + "\nline two",
        "\xD0\x96\xD0\xBE\xD1\x80\xD0\xB0\n. dot line\nFrom here\n",
        "trailing blank \nand tab\t\n",
        "a\r\nb\r\n",
    };
    for (const std::string& text : texts) {
        CMimeText part;
        part.SetBody(text);
        std::string expected = text;
        for (std::size_t cr = expected.find("\r\n"); cr != std::string::npos;
             cr = expected.find("\r\n"))
            expected.erase(cr, 1);
        EXPECT_EQ(part.GetBody(), expected);
        // Rendered and parsed again, the text survives but for trailing white space.
        CMimeText again = ParsedText(part.GetText());
        std::string reread = again.GetBody();
        EXPECT_EQ(reread, expected.substr(0, expected.find_last_not_of(" \t\n") + 1));
    }
}

TEST(MimeText, DecodesAndConvertsFromTheDeclaredCharset)
{
    struct DecodeCase {
        std::string message;
        std::string body;
    };
    const DecodeCase cases[] = {
        {"Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: BASE64\n\nQ2Fmw6k=",
         "Caf\xC3\xA9"},
        {"Content-Type: text/plain; charset=\"utf-8\"\nContent-Transfer-Encoding: base64\n\n"
         "Q2Fm\n*w6k=",
         "Caf\xC3\xA9"},
        {"Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: "
         "quoted-printable\n\nCaf=E9",
         "Caf\xC3\xA9"},
        {"Content-Type: text/plain; charset=koi8-r\n\n\xF6\xCF\xD2\xC1",
         "\xD0\x96\xD0\xBE\xD1\x80\xD0\xB0"},
        {"Content-Type: text/plain\n\nCaf\xE9", "Caf\xC3\xA9"},
        {"Content-Type: text/plain\n\nCaf\xC3\xA9", "Caf\xC3\xA9"},
        {"Content-Type: text/plain; charset=utf-16le\nContent-Transfer-Encoding: "
         "base64\n\nYQBiAA==",
         "ab"},
        {"Content-Type: text/plain; charset=x-unknown\n\nplain ascii", "plain ascii"},
    };
    for (const DecodeCase& item : cases)
        EXPECT_EQ(ParsedText(item.message).GetBody(), item.body) << item.message;

    CMimeText part = ParsedText("Content-Type: text/plain; charset=\"UTF-8\"\n\nx");
    EXPECT_TRUE(part.HasCharset("utf-8"));
    EXPECT_FALSE(part.HasCharset("koi8"));
    EXPECT_EQ(part.GetCharset(), "UTF-8");
}

TEST(MimeText, RelabelsTextWhoseCharsetWouldMisreadIt)
{
    CMimeText part = ParsedText("Content-Type: text/plain; charset=utf-16le\n\nx");
    part.SetBody("a+b");
    EXPECT_EQ(part.GetCharset(), "utf-8");
    EXPECT_EQ(part.GetBody(), "a+b");
    part = ParsedText("Content-Type: text/plain; charset=iso-8859-1\n\nx");
    part.SetBody("ascii only");
    EXPECT_EQ(part.GetCharset(), "iso-8859-1") << "ASCII text keeps an ASCII-safe label";
}

TEST(MimeText, JoinsTextsOfTheSameKind)
{
    auto plain = TextPart("text/plain", "one");
    EXPECT_TRUE(plain->Append(TextPart("text/plain", "two")));
    EXPECT_EQ(plain->GetBody(), "one\n" + std::string(80, '-') + "\n\ntwo");

    auto html = TextPart("text/html", "<p>a</p>");
    EXPECT_TRUE(html->Append(TextPart("text/html", "<p>\xC3\xA9</p>")));
    EXPECT_EQ(html->GetBody(), "<p>a</p>\n<br>\n<hr>\n<p>\xC3\xA9</p>");
    EXPECT_TRUE(html->HasCharset("utf-8"));

    EXPECT_FALSE(html->Append(TextPart("text/plain", "x")));
    EXPECT_FALSE(TextPart("text/enriched", "a")->Append(TextPart("text/enriched", "b")));
    auto attachment = std::make_shared<CMimeAttachment>();
    attachment->SetHeaderValue("Content-Type", "text/plain");
    EXPECT_FALSE(plain->Append(attachment));
}

TEST(MimeText, JoinsInABatchEncodeOnceWhenItFinishes)
{
    auto plain = TextPart("text/plain", "one");
    auto dropped = TextPart("text/plain", "gone");
    {
        TextJoinBatch batch;
        EXPECT_TRUE(plain->Append(TextPart("text/plain", "two")));
        EXPECT_TRUE(plain->Append(TextPart("text/plain", "thr\xC3\xA9\xC3\xA9")));
        EXPECT_EQ(plain->GetStoredBody(), "one") << "nothing is encoded while the batch is open";
        EXPECT_NE(plain->GetBody().find("two"), std::string::npos);
        EXPECT_TRUE(dropped->Append(TextPart("text/plain", "x")));
        CMimeText copy(*plain);
        EXPECT_EQ(copy.GetBody(), plain->GetBody()) << "a copy holds the joined text";
        EXPECT_NE(copy.GetStoredBody(), "one");
        dropped.reset();
        batch.Finish();
    }
    std::string separator = "\n" + std::string(80, '-') + "\n\n";
    EXPECT_EQ(plain->GetBody(), "one" + separator + "two" + separator + "thr\xC3\xA9\xC3\xA9");
    EXPECT_EQ(plain->GetHeaderValue("Content-Transfer-Encoding"), "quoted-printable");
    EXPECT_EQ(TextJoinBatch::Current(), nullptr);

    // A part that no shared pointer owns joins at once.
    CMimeText onStack;
    TextJoinBatch batch;
    EXPECT_TRUE(onStack.Append(TextPart("text/plain", "now")));
    EXPECT_NE(onStack.GetStoredBody().find("now"), std::string::npos);
}

TEST(MimeText, AddsTextAndTransformsTheBody)
{
    auto part = TextPart("text/plain", "middle");
    part->AppendBody(" \xC3\xA9nd");
    part->PrependBody("start ");
    EXPECT_EQ(part->GetBody(), "start middle \xC3\xA9nd");
    EXPECT_EQ(part->GetHeaderValue("Content-Transfer-Encoding"), "quoted-printable");

    auto html = TextPart("text/html", "<b>$(Name)</b>");
    bool sawHtml = false;
    EXPECT_TRUE(html->TransformBody([&](std::string& text, bool isHtml) {
        sawHtml = isHtml;
        text.replace(text.find("$(Name)"), 7, "Ann");
    }));
    EXPECT_TRUE(sawHtml);
    EXPECT_EQ(html->GetBody(), "<b>Ann</b>");
    EXPECT_THROW(html->TransformBody(CMimeText::BodyTransformer()), std::bad_function_call);
}

TEST(MimeAttachment, KeepsItsBodyFromTheTextOperations)
{
    CMimeAttachment part;
    ASSERT_TRUE(part.Parse("Content-Type: image/png\nContent-Transfer-Encoding: base64\n\niVBO"));
    part.SetBody("changed");
    part.AppendBody("x");
    part.PrependBody("y");
    EXPECT_EQ(part.GetBody(), "");
    EXPECT_EQ(part.GetStoredBody(), "iVBO");
    EXPECT_EQ(part.Clone()->GetText(), part.GetText());
    EXPECT_FALSE(part.Append(std::make_shared<CMimeAttachment>()));
}

TEST(MimeText, NeedsQuotedPrintableForLongLinesAnd8BitBytes)
{
    EXPECT_FALSE(NeedsQuotedPrintable(std::string(71, 'a') + "\r\n" + std::string(71, 'b')));
    EXPECT_TRUE(NeedsQuotedPrintable(std::string(72, 'a')));
    EXPECT_TRUE(NeedsQuotedPrintable("\x80"));
    EXPECT_FALSE(NeedsQuotedPrintable(std::string("\x7F\x01", 2)));
}

} // namespace
