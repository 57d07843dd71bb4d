// Real messages: the e-mail test corpus that ships with CPython (Debian package
// libpython3.11-testsuite) and messages in the shapes common mailers send. Each parses, every part
// decodes, and the rendered text parses into the same tree.
#include "mime/Message.h"
#include "mime/MimeEntityFactory.h"
#include "mime/MimeMultipart.h"
#include "mime/MimeText.h"
#include "MessageShape.h"
#include "support/TestSupport.h"
#include "utility/text/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using EntityPtr = std::shared_ptr<CMimeEntity>;

const std::filesystem::path kPythonCorpus = "/usr/lib/python3.11/test/test_email/data";

// Lists the entries of one folder, without descending, whose names start with the prefix; an empty
// prefix takes them all. A folder that does not exist makes the iterator throw, so callers with an
// optional folder test for it first.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder,
                                           const std::string& prefix)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting keeps runs and their failure output in the same
    // order.
    std::sort(files.begin(), files.end());
    return files;
}

// Works on its own copy and gives an empty string for text that is all white space.
std::string TrimmedEnd(std::string text)
{
    while (!text.empty() && std::string_view(" \t\r\n").find(text.back()) != std::string::npos)
        text.pop_back();
    return text;
}

// Class, header fields and bodies of the tree. Bodies are compared without trailing white space,
// which a part's text loses when it is parsed.
void Describe(const CMimeEntity& entity, std::string& out, int depth)
{
    // The indent makes nesting part of the description, so a part that moved to another level
    // shows up as a difference.
    std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    // The entity is passed by reference, so this names its actual class and not the base. The
    // spelling depends on the compiler, which is harmless as both descriptions come from the same
    // run.
    out += indent + typeid(entity).name() + "\n";
    for (const HeaderField& field : entity.GetHeader())
        out += indent + field.name + ": " + field.value + "\n";
    // Uses the body as stored, before transfer decoding, so a change of encoding between the two
    // trees counts as a difference too.
    out += indent + "[" + TrimmedEnd(entity.GetStoredBody()) + "]\n";
    if (auto* multipart = dynamic_cast<const CMimeMultipart*>(&entity)) {
        for (std::size_t index = 0; index < multipart->GetPartCount(); ++index)
            Describe(*multipart->GetPart(index), out, depth + 1);
    }
}

std::string Describe(const EntityPtr& entity)
{
    std::string out;
    Describe(*entity, out, 0);
    return out;
}

// Decodes every leaf; text parts must give UTF-8.
void DecodeLeaves(const CMimeEntity& entity, const std::string& name)
{
    // A multipart has no content of its own to decode here, so the walk goes into its children and
    // returns.
    if (auto* multipart = dynamic_cast<const CMimeMultipart*>(&entity)) {
        for (std::size_t index = 0; index < multipart->GetPartCount(); ++index)
            DecodeLeaves(*multipart->GetPart(index), name);
        return;
    }
    // The bytes are not examined; what counts is that decoding finishes without an exception,
    // whatever the transfer encoding.
    ByteVector bytes;
    entity.GetDecodedBody(bytes);
    // GetBody converts from the part's charset, so valid UTF-8 is required even where the message
    // declares another one.
    if (dynamic_cast<const CMimeText*>(&entity)) {
        EXPECT_TRUE(IsValidUtf8(entity.GetBody())) << name;
    }
}

// Every line of a rendered header is a field or the continuation of one.
void ExpectWellFormedHeader(const std::string& text, const std::string& name)
{
    // Walks the text line by line up to the first empty line, which ends the header; the body
    // after it is not checked.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may have no LF. It then ends with the text, and the step past it ends the
        // loop.
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (line.empty())
            return;
        // The line end is not counted in the 998.
        EXPECT_LE(line.size(), 998u) << name;
        bool continuation = line[0] == ' ' || line[0] == '\t';
        EXPECT_TRUE(continuation || line.find(':') != std::string_view::npos)
            << name << ": " << line;
        start = end + 1;
    }
}

void ExpectRoundTrip(const std::filesystem::path& path)
{
    std::string name = path.filename().string();
    EntityPtr first;
    // A failure here leaves only this function, so the callers' loops go on with the remaining
    // files.
    ASSERT_NO_THROW(first = CreateMimeEntity(testsupport::ReadFileBytes(path))) << name;
    DecodeLeaves(*first, name);
    std::string rendered = first->GetText();
    ExpectWellFormedHeader(rendered, name);
    EntityPtr second = CreateMimeEntity(rendered);
    // Compares descriptions and not the rendered text with the file, because rendering may write a
    // message differently as long as it parses to the same tree.
    EXPECT_EQ(Describe(second), Describe(first)) << name;
}

TEST(MessageCorpus, PythonTestMessagesParseAndRoundTrip)
{
    // The corpus comes from a system package, so a machine without it skips this test and does not
    // fail it.
    if (!std::filesystem::is_directory(kPythonCorpus))
        GTEST_SKIP() << "libpython3.11-testsuite is not installed (scripts/packages.txt)";
    std::vector<std::filesystem::path> files = FilesIn(kPythonCorpus, "msg_");
    // Catches a corpus that is present but incomplete, which the loop alone would pass with fewer
    // files or none. The check is not fatal, so the files that are there still run.
    EXPECT_EQ(files.size(), 47u);
    for (const auto& path : files)
        ExpectRoundTrip(path);
}

TEST(MessageCorpus, MailerMessagesParseAndRoundTrip)
{
    std::vector<std::filesystem::path> files =
        FilesIn(testsupport::FixturePath("mime/messages"), "");
    // A lower bound, so messages can be added to the folder without touching the test, while an
    // empty folder still fails.
    ASSERT_GE(files.size(), 8u);
    for (const auto& path : files)
        ExpectRoundTrip(path);
}

EntityPtr Load(const std::string& name)
{
    return CreateMimeEntity(
        testsupport::ReadFileBytes(testsupport::FixturePath("mime/messages/" + name)));
}

// The part at a path of child indexes.
EntityPtr PartAt(EntityPtr entity, std::initializer_list<std::size_t> path)
{
    // Goes one level down for each index: {0, 1} is the second child of the first child, and an
    // empty path returns the entity itself. A step into a part without children, or past the last
    // child, gives a null pointer, which callers must not dereference.
    for (std::size_t index : path) {
        auto* multipart = dynamic_cast<CMimeMultipart*>(entity.get());
        if (!multipart || index >= multipart->GetPartCount())
            return nullptr;
        entity = multipart->GetPart(index);
    }
    return entity;
}

TEST(MessageCorpus, ReadsTheTextsOfCommonMailers)
{
    // The subject's umlaut and dash come back as UTF-8. In the To field the name with a comma
    // keeps its quotes, without which it would read as two addresses.
    EntityPtr outlook = Load("outlook-related-crlf.eml");
    EXPECT_EQ(outlook->GetHeaderValue("Subject"),
              "Angebot f\xC3\xBCr Ihre Anfrage \xE2\x80\x93 Nr. 4711");
    EXPECT_EQ(
        outlook->GetHeaderValue("To"),
        "J\xC3\xBCrgen Wei\xC3\x9F <juergen@example.com>, \"Team, Sales\" <sales@example.com>");
    // Fatal, since the next line uses the part; it lies three levels down.
    ASSERT_NE(PartAt(outlook, {0, 0, 0}), nullptr);
    EXPECT_NE(PartAt(outlook, {0, 0, 0})->GetBody().find("1.250 \xE2\x82\xAC \xE2\x80\x93 wie"),
              std::string::npos);
    // The id is returned without angle brackets, the form used in "cid:" references.
    EXPECT_EQ(PartAt(outlook, {0, 1})->GetContentId(), "image001.png@01D9A1B2.C3D4E5F0");
    EXPECT_EQ(PartAt(outlook, {1})->GetFileName(), "Angebot M\xC3\xBCller.pdf");

    EntityPtr thunderbird = Load("thunderbird-2231.eml");
    EXPECT_EQ(PartAt(thunderbird, {1})->GetFileName(), "protokoll \xC3\xA5rsm\xC3\xB6te 2023.txt");
    EXPECT_EQ(thunderbird->GetHeaderValue("From"),
              "\xC3\x85sse N\xC3\xA4sstr\xC3\xB6m <asse@example.org>");

    EntityPtr gmail = Load("gmail-alternative-crlf.eml");
    EXPECT_EQ(gmail->GetHeaderValue("Subject"), "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB5\xD1\x80"
                                                "\xD0\xBA\xD0\xB0");
    // White space at the end is ignored, but the breaks inside must be single LFs. The last
    // character takes four bytes in UTF-8 and lies outside the 16-bit range, so a conversion
    // through UTF-16 has to handle surrogate pairs.
    EXPECT_EQ(TrimmedEnd(PartAt(gmail, {0})->GetBody()),
              "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82! \xD0\xAD\xD1\x82\xD0\xBE "
              "\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB5\xD1\x80\xD0\xBA\xD0\xB0.\n\n"
              "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 \xF0\x9F\x99\x82");

    EntityPtr apple = Load("apple-mixed-in-alternative.eml");
    EXPECT_EQ(apple->GetHeaderValue("Subject"), "Le rapport");
    EXPECT_EQ(PartAt(apple, {0, 0})->GetMediaSubtype(), "plain");
    // Looks in the HTML part for text from the end of the letter, which would be missing if a
    // later piece had been dropped.
    EXPECT_NE(PartAt(apple, {0, 1})->GetBody().find("Claire</body>"), std::string::npos)
        << "both HTML pieces are kept";
    EXPECT_EQ(PartAt(apple, {1})->GetFileName(), "rapport d\xC3\xA9taill\xC3\xA9.pdf");

    EntityPtr koi8 = Load("koi8r-8bit.eml");
    EXPECT_EQ(koi8->GetHeaderValue("Subject"), "\xD0\x9E\xD1\x82\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA "
                                               "\xD0\xB2 \xD0\xB8\xD1\x8E\xD0\xBB\xD0\xB5");
    // Compared in full, so a wrong character table, a lost line break or a leftover final line end
    // would fail.
    EXPECT_EQ(koi8->GetBody(), "\xD0\x94\xD0\xBE\xD0\xB1\xD1\x80\xD1\x8B\xD0\xB9 \xD0\xB4\xD0\xB5"
                               "\xD0\xBD\xD1\x8C!\n\xD0\xAF \xD0\xB2 \xD0\xBE\xD1\x82\xD0\xBF\xD1"
                               "\x83\xD1\x81\xD0\xBA\xD0\xB5 \xD0\xB4\xD0\xBE 15 \xD0\xB8\xD1\x8E"
                               "\xD0\xBB\xD1\x8F.");

    EntityPtr japanese = Load("iso-2022-jp-crlf.eml");
    // ISO-2022-JP switches character sets with escape sequences, so a reader that took the bytes
    // one at a time would return the escapes as text. The five characters expected here are 15
    // bytes in UTF-8.
    EXPECT_EQ(japanese->GetHeaderValue("Subject"), "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81"
                                                   "\xA1\xE3\x81\xAF");
    EXPECT_EQ(japanese->GetBody(), "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF"
                                   "\xE3\x80\x82\n\xE4\xBC\x9A\xE8\xAD\xB0\xE3\x81\xAF\xE6\x98\x8E"
                                   "\xE6\x97\xA5\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82");

    EntityPtr legacy = Load("windows-1252-raw-headers.eml");
    // The dash is the byte 96 in Windows-1252 but a control character in ISO-8859-1, so this
    // subject tells the two code pages apart.
    EXPECT_EQ(legacy->GetHeaderValue("Subject"), "Pedido n\xC2\xBA 12 \xE2\x80\x93 urgente");
    EXPECT_EQ(legacy->GetHeaderValue("From"), "Jos\xC3\xA9 P\xC3\xA9rez <jose@example.es>");
    // The literal is divided after \xAD because the following "a" is a hex digit and would be read
    // as part of the escape.
    EXPECT_EQ(legacy->GetBody(), "Buenos d\xC3\xAD"
                                 "as,\nel pedido est\xC3\xA1 listo.");

    EntityPtr bounce = Load("bounce-report-crlf.eml");
    ASSERT_NE(PartAt(bounce, {2}), nullptr);
    // A bounce has the machine-readable status as its second part, and the third still contains
    // the subject of the message that was returned.
    EXPECT_EQ(PartAt(bounce, {1})->GetMediaSubtype(), "delivery-status");
    EXPECT_NE(PartAt(bounce, {2})->GetBody().find("Subject: Weekly news"), std::string::npos);
}

} // namespace

namespace {

// Signed and encrypted content keeps its structure and its bytes, so a signature still verifies
// after the message is loaded and saved.
TEST(MessageCorpus, SignedMessagesLoadAndSaveUnchanged)
{
    std::filesystem::path source = testsupport::FixturePath("mime/messages/thunderbird-pgp-signed-crlf.eml");
    CMessage message;
    ASSERT_TRUE(message.LoadFromFile(source));
    // The signature covers the first child, which is why the inner mixed part must stay nested and
    // not merge with anything around it.
    EXPECT_EQ(Shape(message.GetRoot()),
              "multipart/signed[multipart/mixed[text/plain,text/plain],application/pgp-signature]");
    EXPECT_NE(message.GetPlainText().find("Gr\xC3\xBC\xC3\x9F" "e,"), std::string::npos);
    // The signature counts as an attachment beside minutes.txt; the first text is the message's
    // own.
    ASSERT_EQ(message.GetAttachmentCount(), 2u);
    EXPECT_EQ(message.GetAttachmentFileName(0), "minutes.txt");

    std::filesystem::path saved = testsupport::MakeScratchFolder("signed") / "saved.eml";
    ASSERT_TRUE(message.SaveToFile(saved));
    // Compared byte for byte: a refolded header, a changed line end or a trimmed blank inside the
    // signed part would break the signature.
    EXPECT_EQ(testsupport::ReadFileBytes(saved), testsupport::ReadFileBytes(source));
    // A copy has to carry the preserved original text along with the parts, or it would be
    // rendered anew and could differ.
    CMessage copy(message);
    EXPECT_EQ(copy.GetText(), message.GetText());

    // Inside a mixed part (a forwarded signed message) it is neither merged nor reordered.
    std::string signedText = message.GetText();
    // Takes the signed entity from its Content-Type on, leaving out the fields before it, and puts
    // it between the delimiters of a new outer message.
    std::string forwarded = "Content-Type: multipart/mixed; boundary=\"outer\"\n\n--outer\n"
                            "Content-Type: text/plain\n\nSee below.\n--outer\n" +
                            signedText.substr(signedText.find("Content-Type: multipart/signed")) +
                            "\n--outer--\n";
    CMessage outer;
    outer.Parse(forwarded);
    EXPECT_EQ(Shape(outer.GetRoot()),
              "multipart/mixed[text/plain,multipart/signed[multipart/mixed[text/plain,text/plain],"
              "application/pgp-signature]]");
    std::string innerText = outer.GetText();
    // The search begins at the empty line before the signed part's preamble, so the comparison
    // covers the preamble, the delimiters and the contents but no header fields. The last
    // character of the text is left out of it.
    std::size_t signedStart = signedText.find("\n\nThis is an OpenPGP");
    ASSERT_NE(signedStart, std::string::npos);
    EXPECT_NE(innerText.find(signedText.substr(signedStart, signedText.size() - signedStart - 1)),
              std::string::npos)
        << "the signed body is written back as it came";

    // A change inside the content is written: the part is then rendered from its parts.
    message.TransformText([](std::string& text, bool) {
        if (text.find("Hello club") != std::string::npos)
            text = "Changed";
    });
    EXPECT_NE(message.GetText().find("Changed"), std::string::npos);
    EXPECT_EQ(Shape(message.GetRoot()),
              "multipart/signed[multipart/mixed[text/plain,text/plain],application/pgp-signature]");

    // Encrypted content alike; setting a text keeps the encrypted original behind it.
    CMessage encrypted;
    // The two blanks after "abc" and the empty line before the closing delimiter are there to be
    // lost by any rewriting, which the exact comparison below would reveal.
    std::string encryptedText =
        "From: a@x.org\nContent-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\";"
        " boundary=e\n\n--e\nContent-Type: application/pgp-encrypted\n\nVersion: 1\n--e\n"
        "Content-Type: application/octet-stream\n\n-----BEGIN PGP MESSAGE-----\nabc  \n"
        "-----END PGP MESSAGE-----\n\n--e--\n";
    encrypted.Parse(encryptedText);
    EXPECT_EQ(encrypted.GetText(), encryptedText);
    // The encrypted message has no text of its own to replace, so a new mixed root receives the
    // text first and the untouched encrypted part second. From moves up to that root, where
    // GetFrom finds it.
    encrypted.SetBody("Forwarded:", false);
    EXPECT_EQ(Shape(encrypted.GetRoot()),
              "multipart/mixed[text/plain,multipart/encrypted[application/pgp-encrypted,"
              "application/octet-stream]]");
    EXPECT_EQ(encrypted.GetFrom(), "a@x.org");
}

} // namespace
