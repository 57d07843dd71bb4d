/*
 * Tests a single MIME part without a message around it: how text splits into header and body, how
 * content fields and their parameters are read, which parts count as attachments, and how files go
 * in and decoded bodies come out. Parsed starts from complete text and WithHeader from one field;
 * many tests then run a table of inputs and print the input when a row fails. Text is held with LF
 * line ends in memory, and decoded text is saved with CR LF. Tests that need files create them in
 * a scratch folder, except one that reads a system file.
 */
#include "mime/HeaderParameters.h"
#include "mime/MimeAttachment.h"
#include "mime/MimeEntity.h"
#include "support/TestSupport.h"
#include "utility/files/FileException.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using testsupport::MakeScratchFolder;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

struct Case {
    std::string input;
    std::string expected;
};

// Uses EXPECT because the ASSERT macros need a function returning void. A failed parse is reported
// and the entity is returned all the same.
CMimeEntity Parsed(const std::string& text)
{
    CMimeEntity entity;
    EXPECT_TRUE(entity.Parse(text));
    return entity;
}

// The value is stored as given, so rows can contain line folds and odd spacing; the name has to be
// one that SetHeaderValue accepts.
CMimeEntity WithHeader(const std::string& name, const std::string& value)
{
    CMimeEntity entity;
    entity.SetHeaderValue(name, value);
    return entity;
}

TEST(MimeEntity, ParsesHeaderAndBody)
{
    // CR LF becomes LF, and both line ends after the last text line are dropped. The exception
    // below is a body ending in "=": the line end after it belongs to a quoted-printable soft
    // break, so "body=" keeps one of its two.
    CMimeEntity entity = Parsed("Subject: a\r\n\r\nline 1\r\nline 2\r\n\r\n");
    EXPECT_EQ(entity.GetHeader().size(), 1u);
    EXPECT_EQ(entity.GetBody(), "line 1\nline 2");
    EXPECT_EQ(entity.GetText(), "Subject: a\n\nline 1\nline 2");

    EXPECT_EQ(Parsed("Subject: a\n\nbody=\n\n").GetBody(), "body=\n")
        << "a final soft line break stays whole";
    EXPECT_EQ(Parsed("\nbody only\n").GetBody(), "body only");
    EXPECT_TRUE(Parsed("\nbody only\n").GetHeader().empty());
    // Mixed line ends: the header still ends at its first empty line.
    EXPECT_EQ(Parsed("Subject: a\n\nline\r\nx").GetBody(), "line\nx");
    EXPECT_EQ(Parsed("Subject: a\r\n\nx").GetBody(), "x");

    // Sets a known body so that two cases can be told apart: text without an empty line replaces
    // the header alone, while text with one replaces the body too, even by nothing.
    entity.SetBody("kept");
    ASSERT_TRUE(entity.Parse("Subject: b"));
    EXPECT_EQ(entity.GetBody(), "kept") << "no empty line: the body stays as it was";
    ASSERT_TRUE(entity.Parse("Subject: b\n\n  \n"));
    EXPECT_EQ(entity.GetBody(), "") << "a body of white space is an empty body";
    EXPECT_EQ(entity.GetHeaderValue("Subject"), "b");

    CMimeEntity bare;
    // SetBody turns CR LF into LF, whereas AppendBody joins its text as given, which is why the CR
    // in front of "+" survives. Without header fields the text still starts with the empty line.
    bare.SetBody("x\r\ny");
    EXPECT_EQ(bare.GetText(), "\nx\ny");
    bare.AppendBody("\r\n+");
    bare.PrependBody("-");
    EXPECT_EQ(bare.GetBody(), "-x\ny\r\n+");
}

TEST(MimeEntity, FindsTheEndOfTheHeader)
{
    // HeaderEnd is the offset just after the last header line's text, and BodyStart the offset
    // after the empty line. "A: 1" fills offsets 0 to 3, so the header ends at 4; two CR LF pairs
    // follow and the body starts at 8, or at 6 with plain LFs.
    EXPECT_EQ(HeaderEnd("A: 1\r\n\r\nb"), 4u);
    EXPECT_EQ(BodyStart("A: 1\r\n\r\nb"), 8);
    EXPECT_EQ(HeaderEnd("A: 1\n\nb"), 4u);
    EXPECT_EQ(BodyStart("A: 1\n\nb"), 6);
    // Without an empty line the whole text is header: HeaderEnd gives the full length, 9 here, and
    // BodyStart gives -1, so callers must check for that before using it as an offset.
    EXPECT_EQ(HeaderEnd("A: 1\nB: 2"), 9u);
    EXPECT_EQ(BodyStart("A: 1\nB: 2\n"), -1);
    EXPECT_EQ(BodyStart("\r\nb"), 2);
}

TEST(MimeEntity, ReadsContentFields)
{
    struct TypeCase {
        std::string contentType;
        std::string type;
        std::string subtype;
        std::string parameters;
    };
    // Type and subtype are lowercased and trimmed. A value that is empty or has no slash counts as
    // text/plain. The parameters are returned from the semicolon on, with line folds turned into a
    // space, and are empty when no semicolon introduces them.
    const TypeCase cases[] = {
        {"Text/HTML; charset=utf-8", "text", "html", "; charset=utf-8"},
        {"", "text", "plain", ""},
        {"multipart", "text", "plain", ""},
        {" image / PNG ;name=a.png", "image", "png", ";name=a.png"},
        {"text/html charset=x", "text", "html", ""},
        {"multipart/mixed;\n\tboundary=x", "multipart", "mixed", "; boundary=x"},
    };
    for (const TypeCase& item : cases) {
        CMimeEntity entity = WithHeader("Content-Type", item.contentType);
        EXPECT_EQ(entity.GetMediaType(), item.type) << item.contentType;
        EXPECT_EQ(entity.GetMediaSubtype(), item.subtype) << item.contentType;
        EXPECT_EQ(entity.GetContentTypeParameters(), item.parameters) << item.contentType;
    }

    // Reading strips every angle bracket around the id, and SetContentId writes exactly one pair,
    // so callers pass and receive the bare id.
    CMimeEntity entity = WithHeader("Content-ID", "<<abc>>");
    EXPECT_EQ(entity.GetContentId(), "abc");
    entity.SetContentId("x@y");
    EXPECT_EQ(entity.GetHeaderValue("Content-ID"), "<x@y>");

    // GetFileName falls back on the name parameter of Content-Type while there is no
    // Content-Disposition; once that field has a filename, it takes precedence.
    entity.SetHeaderValue("Content-Type", "application/pdf; name=\"from-type.pdf\"");
    EXPECT_EQ(entity.GetFileName(), "from-type.pdf");
    entity.SetHeaderValue("Content-Disposition", "attachment;\n\tfilename=\"a b.pdf\"");
    EXPECT_EQ(entity.GetDispositionFileName(), "a b.pdf");
    EXPECT_EQ(entity.GetFileName(), "a b.pdf");
    // An encoded name is decoded once it stands alone: what it decodes to cannot end it early.
    entity.SetHeaderValue("Content-Disposition",
                          "attachment; filename=\"=?utf-8?Q?a=22=3B_x=3Db.pdf?=\"; size=1");
    EXPECT_EQ(entity.GetFileName(), "a\"; x=b.pdf");

    // A space is not allowed in a field name that is set by a caller.
    EXPECT_THROW(entity.SetHeaderValue("Bad Name", "x"), CZqkException);
}

// Covers quoting, extended values and numbered sections. Sections are joined by number, not by
// position: in the row with *1* before *0*, the bytes C2 and A9 come from different sections and
// form one character only when joined before the charset is applied. An empty charset is read as
// UTF-8.
TEST(MimeEntity, ReadsParametersOfHeaderValues)
{
    struct ParameterCase {
        std::string value;
        std::string name;
        std::string expected;
    };
    // A semicolon inside quotes does not end the value, and a missing closing quote lets it run to
    // the end. A backslash escapes only a quote or another backslash, so C:\dir\file.txt keeps its
    // backslashes. When filename and filename* are both present, the extended one wins. Parameter
    // names ignore case, and asking for "name" must not match inside "filename".
    const ParameterCase cases[] = {
        {"attachment;\n\tfilename=\"a b.pdf\"", "filename", "a b.pdf"},
        {"inline; filename = x.txt ; size=3", "filename", "x.txt"},
        {"attachment; filename=a.txt", "name", ""},
        {"attachment; filename=\"a;b=c.txt\"; size=3", "filename", "a;b=c.txt"},
        {"attachment; filename=\"plain.pdf\"; filename*=utf-8''%C3%A9.pdf", "filename",
         "\xC3\xA9.pdf"},
        {"attachment; filename='single quoted'", "filename", "single quoted"},
        {"attachment; filename=\"say \\\"hi\\\" \\\\o/\"", "filename", "say \"hi\" \\o/"},
        {"attachment; filename=\"C:\\dir\\file.txt\"", "filename", "C:\\dir\\file.txt"},
        {"attachment; filename=\"never closed", "filename", "never closed"},
        {"attachment; FILENAME=x", "filename", "x"},
        {"attachment; size=3", "filename", ""},
        // RFC 2231: one extended value, sections, and sections mixing both forms.
        {"attachment; filename*=utf-8''%C3%A9t%C3%A9.pdf", "filename", "\xC3\xA9t\xC3\xA9.pdf"},
        {"attachment; filename*=iso-8859-1'fr'%E9t%E9.pdf", "filename", "\xC3\xA9t\xC3\xA9.pdf"},
        {"attachment; filename*1*=%A9.pdf; filename*0*=utf-8''%C2", "filename", "\xC2\xA9.pdf"},
        {"attachment; filename*0=\"long \"; filename*1=\"name.txt\"", "filename", "long name.txt"},
        {"attachment; filename*=utf-8''x.pdf", "name", ""},
        {"attachment; filename*=''report%20final.txt", "filename", "report final.txt"},
        {"attachment; filename*='en'r%C3%A9sum%C3%A9.pdf; size=2", "filename",
         "r\xC3\xA9sum\xC3\xA9.pdf"},
        {"attachment; filename*0*=''a%20; filename*1=b.txt", "filename", "a b.txt"},
    };
    for (const ParameterCase& item : cases)
        EXPECT_EQ(GetHeaderParameter(item.value, item.name), item.expected) << item.value;
}

TEST(MimeEntity, RecognisesAttachmentsAndContentFields)
{
    // Each row sets one field, so the Content-Disposition rows are judged with the default type
    // text/plain: there the disposition alone decides. A name parameter does not turn text/plain
    // into an attachment, and an unknown top-level type such as media/x counts as one.
    const std::pair<std::pair<std::string, std::string>, bool> cases[] = {
        {{"Content-Disposition", "Attachment"}, true},
        {{"Content-Disposition", "  attachment; filename=x"}, true},
        {{"Content-Disposition", "inline"}, false},
        {{"Content-Type", "image/png"}, true},
        {{"Content-Type", "application/pdf"}, true},
        {{"Content-Type", "media/x"}, true},
        {{"Content-Type", "text/css"}, true},
        {{"Content-Type", "text/html"}, false},
        // Sound, films and forwarded messages are files the reader must be able to see.
        {{"Content-Type", "message/rfc822"}, true},
        {{"Content-Type", "audio/mpeg"}, true},
        {{"Content-Type", "Video/MP4; name=a.mp4"}, true},
        {{"Content-Type", "message/delivery-status"}, false},
        // Only plain text and HTML (and their old kin) are the message's own text.
        {{"Content-Type", "text/calendar; method=REQUEST"}, true},
        {{"Content-Type", "text/csv"}, true},
        {{"Content-Type", "text/vcard"}, true},
        {{"Content-Type", "text/plain; name=notes.txt"}, false},
        {{"Content-Type", "text/rfc822-headers"}, false},
        {{"Content-Type", "text/enriched"}, false},
    };
    for (const auto& [field, attachment] : cases)
        EXPECT_EQ(IsAttachmentPart(WithHeader(field.first, field.second)), attachment)
            << field.first << ": " << field.second;
    // An explicit attachment disposition counts for a multipart as well.
    CMimeEntity mixed = WithHeader("Content-Type", "multipart/mixed");
    mixed.SetHeaderValue("Content-Disposition", "attachment");
    EXPECT_TRUE(IsAttachmentPart(mixed));
    // The overload that takes a pointer accepts null and answers false.
    EXPECT_FALSE(IsAttachmentPart(std::shared_ptr<CMimeEntity>()));
    EXPECT_TRUE(IsContentField("content-type"));
    EXPECT_FALSE(IsContentField("Content"));
}

TEST(MimeEntity, AttachesFilesUnderSafeNames)
{
    auto folder = MakeScratchFolder("attach");
    struct NameCase {
        std::string fileName;
        std::string contentType;
        std::string readName;
    };
    // Quotes and backslashes are escaped in the field and come back unescaped. CR and LF are
    // removed from the name, since a line break there would break the header line, so the name
    // read back differs from the one on disk. The extension is matched without regard to case; an
    // unknown or missing one gives application/octet-stream.
    const NameCase names[] = {
        {"report.pdf", "application/pdf; name=\"report.pdf\"", "report.pdf"},
        {"say \"hi\".txt", "text/plain; name=\"say \\\"hi\\\".txt\"", "say \"hi\".txt"},
        {"back\\slash.csv", "text/csv; name=\"back\\\\slash.csv\"", "back\\slash.csv"},
        {"line\nbreak\r.DOCX",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document; "
         "name=\"linebreak.DOCX\"",
         "linebreak.DOCX"},
        {"SCAN.Jpg", "image/jpeg; name=\"SCAN.Jpg\"", "SCAN.Jpg"},
        {"data.unknownext", "application/octet-stream; name=\"data.unknownext\"",
         "data.unknownext"},
        {"no extension", "application/octet-stream; name=\"no extension\"", "no extension"},
    };
    for (const NameCase& item : names) {
        auto path = folder / item.fileName;
        WriteFileBytes(path, "data");
        CMimeAttachment part;
        part.AttachFile(path);
        EXPECT_EQ(part.GetHeaderValue("Content-Type"), item.contentType);
        EXPECT_EQ(part.GetFileName(), item.readName);
        EXPECT_EQ(part.GetHeaderValue("Content-Transfer-Encoding"), "base64");
        EXPECT_EQ(part.GetStoredBody(), "ZGF0YQ==");
    }

    // A name in another script is encoded, and reads back whole from both fields.
    std::string name = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xE2\x80\x9C" +
                       std::string(60, 'x') + "\xE2\x80\x9D \"q\".pdf";
    auto path = folder / name;
    // 55 bytes are 18 groups of three and one byte over, so 19 groups of four characters: 76 in
    // all, just past the line length of 72.
    WriteFileBytes(path, std::string(55, 'z'));
    CMimeAttachment part;
    part.AttachFile(path);
    EXPECT_EQ(part.GetFileName(), name);
    EXPECT_EQ(GetHeaderParameter(part.GetHeaderValue("Content-Type"), "name"), name);
    std::string header = part.GetHeaderText();
    for (char c : header)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "the header is 7-bit text";
    std::istringstream lines(header);
    // Lines holding an encoded word may be at most 76 characters long, so a name of this length
    // has to be split over several words and lines. Other lines are not measured.
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.find("=?") == std::string::npos || line.size() <= 76u) << line;
    ASSERT_EQ(part.GetStoredBody().size(), 77u) << "55 bytes: 72 characters, LF and 4 more";
    EXPECT_EQ(part.GetStoredBody()[72], '\n');

    WriteFileBytes(folder / "empty.bin", "");
    // The same part is used again: attaching replaces the previous name and body, and an empty
    // file is valid content, not an error.
    part.AttachFile(folder / "empty.bin");
    EXPECT_EQ(part.GetStoredBody(), "");
    EXPECT_EQ(part.GetFileName(), "empty.bin");

    EXPECT_THROW(part.AttachFile(folder / "missing.bin"), FileException);
}

TEST(MimeEntity, ShortReadOfAnAttachedFileIsAnError)
{
    // sysfs attributes report a length of one page but hold a few bytes.
    std::filesystem::path path = "/sys/devices/system/cpu/online";
    std::error_code error;
    // file_size has to run before error is tested, and the left operand of || is evaluated first.
    // On failure it returns the largest value, which passes the size test, so only the check of
    // error catches a missing file.
    if (std::filesystem::file_size(path, error) <= 16 || error)
        GTEST_SKIP() << "no sysfs attribute with a page-sized length here";
    CMimeAttachment part;
    // This marker must be the only field left afterwards, so AttachFile may not touch the header
    // until the file has been read in full.
    part.SetHeaderValue("X-Keep", "1");
    EXPECT_THROW(part.AttachFile(path), CZqkException);
    EXPECT_EQ(part.GetHeaderText(), "X-Keep: 1\n\n") << "a failed attach changes nothing";
}

TEST(MimeEntity, SavesTheDecodedBody)
{
    auto folder = MakeScratchFolder("save");
    CMimeEntity part;
    // The name of the encoding is matched without regard to case. The expected string needs its
    // explicit length because the first decoded byte is zero.
    part.SetHeaderValue("Content-Transfer-Encoding", "BASE64");
    part.SetBody("AAEC/w==");
    part.SaveBodyToFile(folder / "b64");
    EXPECT_EQ(ReadFileBytes(folder / "b64"), std::string("\x00\x01\x02\xFF", 4));
    ByteVector bytes;
    part.GetDecodedBody(bytes);
    EXPECT_EQ(bytes.size(), 4u);

    part.SetHeaderValue("Content-Transfer-Encoding", "quoted-printable");
    // "=3D" decodes to "=", the "=" at the line's end joins "c" to it, and the remaining LF is a
    // real line end, saved as CR LF.
    part.SetBody("a=3Db=\nc\nd");
    part.SaveBodyToFile(folder / "qp");
    EXPECT_EQ(ReadFileBytes(folder / "qp"), "a=bc\r\nd");

    // With an unknown encoding nothing is decoded: the body set above is saved as it stands, apart
    // from its line ends.
    part.SetHeaderValue("Content-Transfer-Encoding", "x-unknown");
    part.SaveBodyToFile(folder / "plain");
    EXPECT_EQ(ReadFileBytes(folder / "plain"), "a=3Db=\r\nc\r\nd");
}

TEST(MimeEntity, InheritsAndWalksHeaderFields)
{
    CMimeEntity source;
    ASSERT_TRUE(source.Parse("From: a@b.c\nReceived: 1\nContent-Type: text/plain\nReceived: 2\n"
                             "Subject: =?utf-8?Q?x?=\n\nbody"));
    CMimeEntity target = WithHeader("Subject", "kept");
    // A field the target already has keeps its value, and content fields are left out because they
    // describe the source's own body. Both Received fields arrive, so the first one copied must
    // not make the second count as already present.
    target.InheritHeaders(source);
    EXPECT_EQ(target.GetHeaderText(), "Subject: kept\nFrom: a@b.c\nReceived: 1\nReceived: 2\n\n");

    std::string seen;
    // The walk hands out each field in order, repeated and content fields included, with values
    // already decoded.
    source.ForEachHeaderField([&](const std::string& name, const std::string& value) {
        seen += name + "=" + value + ";";
    });
    EXPECT_EQ(seen, "From=a@b.c;Received=1;Content-Type=text/plain;Received=2;Subject=x;");

    // An exception of another type thrown by the callback reaches the caller as CZqkException, and
    // its text remains available through GetLastErrorMessage.
    EXPECT_THROW(source.ForEachHeaderField([](const std::string&, const std::string&) {
        throw std::runtime_error("callback failed");
    }),
                 CZqkException);
    EXPECT_EQ(GetLastErrorMessage(), "callback failed");

    source.RemoveNonContentFields();
    EXPECT_EQ(source.GetHeaderText(), "Content-Type: text/plain\n\n");
    EXPECT_EQ(source.Clone()->GetText(), source.GetText());
}

} // namespace
