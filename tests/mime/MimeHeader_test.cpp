/*
 * Exercises CMimeHeader from text to fields and back, then its reading and replacing of values,
 * its parameters and its work on message texts and files. Most tests feed a literal through
 * Parsed, compare the stored form in GetFields with the readable form from GetValue, and often
 * parse the output of GetText again. The two forms differ: folds and encoded words stay in the
 * stored field and are resolved on reading. Refused calls are checked by their result, by what
 * they leave behind and often by the text in GetLastErrorMessage.
 */
#include "mime/HeaderLines.h"
#include "mime/MimeHeader.h"
#include "support/TestSupport.h"
#include "utility/runtime/LastError.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::MakeScratchFolder;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// EXPECT_TRUE is used because the ASSERT macros return without a value and so work only in void
// functions. After a failed parse the test is marked as failed but goes on with whatever the
// header holds.
CMimeHeader Parsed(const std::string& text)
{
    CMimeHeader header;
    EXPECT_TRUE(header.Parse(text));
    return header;
}

TEST(MimeHeader, ParsesFoldedFieldsAndRendersThemAsStored)
{
    CMimeHeader header = Parsed("Subject: Hello\n\tWorld\nTo: a@b.c\n\nbody");
    // The folded line belongs to Subject, and "body" stands behind the blank line, so two fields
    // remain. The stored value keeps its line break and TAB, while GetValue turns the fold into
    // one blank.
    ASSERT_EQ(header.size(), 2u);
    EXPECT_EQ(header.GetValue("subject"), "Hello World");
    EXPECT_EQ(header.GetText(), "Subject: Hello\n\tWorld\nTo: a@b.c\n");

    // A run of blanks at the start of a continuation is stored as a single blank.
    header = Parsed("Subject: Hello\n    World\n");
    EXPECT_EQ(header.GetFields()[0].value, "Hello\n World");

    // CR LF lines, an mbox envelope line, junk before the first field, a line without ":" (no
    // field, and no continuation either) and a white-space-only line.
    header = Parsed("From a@b.c Mon Jan  1 00:00:00 2024\r\n leading\r\nSubject: a\r\n"
                    "continued\r\n and more\r\n   \r\nX-Empty:\r\n");
    // Only Subject and X-Empty are left: " leading" has no field to continue, and "continued" also
    // cuts " and more" off from Subject. The line of blanks does not end the header, otherwise
    // X-Empty would be lost.
    ASSERT_EQ(header.size(), 2u);
    EXPECT_EQ(header.GetFields()[0].value, "a");
    EXPECT_EQ(header.GetValue("Subject"), "a");
    EXPECT_EQ(Parsed(header.GetText()).GetText(), header.GetText()) << "parsing again is stable";

    // Only a line that begins with a blank or TAB continues a field: a line whose name holds a
    // blank is a field of its own and never joins the address or subject above it.
    header = Parsed("From: Ann <ann@example.com>\nX Spam Flag: YES\nSubject: Hi\n"
                    "From b@c.d Tue\nTo: b@example.com\n\tc@example.com\n");
    ASSERT_EQ(header.size(), 4u);
    EXPECT_EQ(header.GetValue("From"), "Ann <ann@example.com>");
    EXPECT_EQ(header.GetFields()[1].name, "X Spam Flag");
    EXPECT_EQ(header.GetFields()[1].value, "YES");
    EXPECT_EQ(header.GetValue("Subject"), "Hi");
    EXPECT_EQ(header.GetValue("To"), "b@example.com c@example.com");
    EXPECT_EQ(Parsed(header.GetText()).GetText(), header.GetText());

    header = Parsed(": x\n continued\nA: 1");
    ASSERT_EQ(header.size(), 2u);
    EXPECT_EQ(header.GetFields()[0].name, "");
    EXPECT_EQ(header.GetFields()[0].value, "x") << "continuations of an empty name are dropped";
}

TEST(MimeHeader, ReadsCountsAndReplacesFieldsByName)
{
    CMimeHeader header = Parsed("Received: one\nSubject: s\nReceived: two\nreceived: three\n");
    EXPECT_EQ(header.Count("RECEIVED"), 3u);
    std::string value = "unchanged";
    // The index starts at 0 and counts only fields of the given name: Subject is passed over, so
    // index 2 is the "received: three" line.
    ASSERT_TRUE(header.GetValueAt("Received", 2, &value));
    EXPECT_EQ(value, "three");
    // A negative index yields the first field, whereas one past the end fails and leaves the
    // output as it was.
    ASSERT_TRUE(header.GetValueAt("Received", -4, &value));
    EXPECT_EQ(value, "one");
    value = "unchanged";
    EXPECT_FALSE(header.GetValueAt("Received", 3, &value));
    EXPECT_EQ(value, "unchanged");
    EXPECT_NE(GetLastErrorMessage().find("internal error"), std::string::npos);
    EXPECT_EQ(header.GetValue("Received"), "one");
    // An absent field reads as an empty string, so this result alone does not tell absent from
    // empty; HasField and Count do.
    EXPECT_EQ(header.GetValue("Missing"), "");

    EXPECT_EQ(header.FindNext("received", header.Find("received"))->value, "two");
    EXPECT_EQ(header.FindLast("Received")->value, "three");
    EXPECT_EQ(header.FindLast("Missing"), header.end());

    // Replacing a value keeps the place of the field and the spelling of its stored name; an
    // unknown name is appended at the end.
    header.SetValue("subject", "x");
    EXPECT_EQ(header.GetFields()[1].name, "Subject");
    EXPECT_EQ(header.GetFields()[1].value, "x");
    header.SetValue("X-New", "1");
    EXPECT_EQ(header.GetFields().back().name, "X-New");
    // An empty value removes the fields of that name, all three here, so of five fields only
    // Subject and X-New are left.
    header.SetValue("Received", "");
    EXPECT_EQ(header.Count("Received"), 0u);
    EXPECT_FALSE(header.HasField("received"));
    EXPECT_EQ(header.size(), 2u);
}

TEST(MimeHeader, StoresEncodedFieldsAndRefusesInjectedLines)
{
    CMimeHeader header;
    // The literal is split because a hex escape takes in as many hex digits as follow, and the "e"
    // would become part of \x9F.
    header.SetValue("Subject", "Gr\xC3\xBC\xC3\x9F"
                               "e");
    EXPECT_EQ(header.GetFields()[0].value, "=?utf-8?Q?Gr=C3=BC=C3=9Fe?=");
    EXPECT_EQ(header.GetValue("Subject"), "Gr\xC3\xBC\xC3\x9F"
                                          "e");
    // Text that already looks like an encoded word is stored as it stands, raw bytes included, and
    // not encoded a second time.
    header.SetValue("Subject", "=?x?Q?y?= \xC3\xBC");
    EXPECT_EQ(header.GetFields()[0].value, "=?x?Q?y?= \xC3\xBC");
    // In an address field the semicolon is read as a separator and written as a comma; Comments
    // holds free text and keeps the same characters.
    header.SetValue("To", "Ann <a@b.c>; b@c.d");
    EXPECT_EQ(header.GetFields()[1].value, "Ann <a@b.c>,b@c.d");
    header.SetValue("Comments", "Ann <a@b.c>; b@c.d");
    EXPECT_EQ(header.GetFields()[2].value, "Ann <a@b.c>; b@c.d");

    // Merged values from subscriber data cannot add a header line of their own.
    header.SetValue("Subject", "Welcome\r\nBcc: victim@example.com");
    header.SetValue("X-Name", "Ann\nX-Evil: 1\n\nbody");
    header.SetValue("From", "Ann\r\nBcc: victim@example.com <ann@example.com>");
    // The check goes through the rendered text, since a line break left in a stored value would
    // show up as an extra field only there. Each break became a blank, hence the two blanks before
    // "body".
    CMimeHeader reread = Parsed(header.GetText());
    EXPECT_EQ(reread.size(), header.size());
    EXPECT_FALSE(reread.HasField("Bcc"));
    EXPECT_FALSE(reread.HasField("X-Evil"));
    EXPECT_EQ(reread.GetValue("X-Name"), "Ann X-Evil: 1  body");
    // The text reads as a group named "Ann Bcc" whose one member is ann@example.com.
    EXPECT_EQ(reread.GetValue("From"), "Ann Bcc: \"victim@example.com\" <ann@example.com>;");
    EmailAddressList from = ReadFieldAddresses(*reread.Find("From"));
    ASSERT_EQ(from.size(), 1u);
    EXPECT_EQ(from[0].GetAddress(), "ann@example.com");

    // Field names are never taken from data as they stand.
    const std::size_t before = header.size();
    EXPECT_FALSE(header.SetValue("X-A: 1\r\nBcc", "v"));
    EXPECT_FALSE(header.SetValue("X A", "v"));
    EXPECT_FALSE(header.SetValue("", "v"));
    EXPECT_NE(GetLastErrorMessage().find("no valid name"), std::string::npos);
    EXPECT_EQ(header.size(), before);
}

TEST(MimeHeader, ReadsAndWritesParameters)
{
    struct ParameterCase {
        std::string contentType;
        std::string charset;
    };
    // A name must match as a whole, so "xcharset" does not count, and a semicolon inside quotes
    // does not end the value. A parameter is found even where no media type precedes it.
    const ParameterCase reads[] = {
        {"text/plain; charset=\"utf-8\"", "utf-8"},
        {"text/plain; CHARSET=utf-8; format=flowed", "utf-8"},
        {"text/plain; xcharset=a", ""},
        {"text/plain; charset=\"a;b\"", "a;b"},
        {"charset=x", "x"},
        {"text/plain;\n\tcharset=koi8-r", "koi8-r"},
    };
    for (const ParameterCase& item : reads) {
        CMimeHeader header;
        header.SetValue("Content-Type", item.contentType);
        // An absent parameter is still a success and gives an empty value; the preset text shows
        // that the output was written.
        std::string charset = "unset";
        ASSERT_TRUE(header.GetParameter("Content-Type", "charset", &charset));
        EXPECT_EQ(charset, item.charset) << item.contentType;
    }

    const std::pair<std::string, std::string> writes[] = {
        {"text/plain", "text/plain\n\t;charset=\"x\""},
        {"text/plain; Charset=us-ascii; format=flowed", "text/plain; Charset=\"x\"; format=flowed"},
        {"", "charset=\"x\""},
    };
    for (const auto& [before, after] : writes) {
        CMimeHeader header;
        // In the last case the empty value stores no field, so SetParameter has to create
        // Content-Type itself. An existing parameter is replaced in place, a new one goes on a
        // folded line of its own.
        header.SetValue("Content-Type", before);
        ASSERT_TRUE(header.SetParameter("Content-Type", "charset", "\"x\""));
        EXPECT_EQ(header.GetFields()[0].value, after) << before;
    }
    // Names and values are taken literally, never as patterns or formats.
    CMimeHeader header;
    header.SetValue("Content-Type", "a/b; n.me=1");
    header.SetParameter("Content-Type", "n.me", "$1\\&");
    EXPECT_EQ(header.GetValue("Content-Type"), "a/b; n.me=$1\\&");
    std::string value;
    // Read as a wildcard, "n?me" would find "n.me"; the empty result shows a literal comparison.
    header.GetParameter("Content-Type", "n?me", &value);
    EXPECT_EQ(value, "");
}

TEST(MimeHeader, AppliesItselfToMessageTexts)
{
    CMimeHeader header = Parsed("A: 2\n");
    std::string out;
    ASSERT_TRUE(header.ApplyToMessageText("X: 1\n\nbody", &out));
    EXPECT_EQ(out, "A: 2\n\nbody");
    // The new header and its blank line use LF, while the body keeps its own CR LF. A text without
    // a body still gets the blank line.
    ASSERT_TRUE(header.ApplyToMessageText("X: 1\r\n\r\nbody\r\n", &out));
    EXPECT_EQ(out, "A: 2\n\nbody\r\n");
    ASSERT_TRUE(header.ApplyToMessageText("X: 1", &out));
    EXPECT_EQ(out, "A: 2\n\n");
}

TEST(MimeHeader, LoadsHeadersAndRewritesMessageFiles)
{
    auto folder = MakeScratchFolder("header");
    auto source = folder / "in.eml";
    WriteFileBytes(source, "Subject: old\r\nTo: a@b.c\r\n\r\nline 1\r\n\r\nline 3\r\n");
    CMimeHeader header;
    ASSERT_TRUE(header.LoadFromFile(source));
    EXPECT_EQ(header.GetText(), "Subject: old\nTo: a@b.c\n");

    header.SetValue("Subject", "new");
    auto target = folder / "out.eml";
    ASSERT_TRUE(header.RewriteMessageFile(source, target));
    EXPECT_EQ(ReadFileBytes(target), "Subject: new\r\nTo: a@b.c\r\n\r\nline 1\r\n\r\nline 3\r\n");
    EXPECT_EQ(ReadFileBytes(source), "Subject: old\r\nTo: a@b.c\r\n\r\nline 1\r\n\r\nline 3\r\n");

    // The path is spelled differently but names the source itself, which the call refuses and
    // leaves untouched.
    EXPECT_FALSE(header.RewriteMessageFile(source, folder / "." / "in.eml"));
    EXPECT_NE(GetLastErrorMessage().find("internal error"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(source), "Subject: old\r\nTo: a@b.c\r\n\r\nline 1\r\n\r\nline 3\r\n");

    EXPECT_FALSE(header.RewriteMessageFile(folder / "missing.eml", target));
    // The target still existed from the successful rewrite, so this checks that it is removed, not
    // merely left unmade.
    EXPECT_FALSE(std::filesystem::exists(target)) << "a failed rewrite leaves no target";

    EXPECT_FALSE(header.LoadFromFile(folder / "missing.eml"));
    EXPECT_TRUE(header.empty());
    EXPECT_FALSE(GetLastErrorMessage().empty());

    // A leading blank line means an empty header, which is no error; the line behind it is body.
    // Without any blank line the whole file is header.
    WriteFileBytes(source, "\nSubject: body\n");
    ASSERT_TRUE(header.LoadFromFile(source));
    EXPECT_TRUE(header.empty());
    WriteFileBytes(source, "A: 1\nB: 2");
    ASSERT_TRUE(header.LoadFromFile(source));
    EXPECT_EQ(header.size(), 2u);

    ASSERT_TRUE(header.WriteToFile(target));
    EXPECT_EQ(ReadFileBytes(target), "A: 1\r\nB: 2\r\n");
}

TEST(HeaderLines, SplitsTheHeaderPartOfATextIntoLines)
{
    auto lines = SplitHeaderLines("A: 1\r\n\nB: 2\n\nbody: x");
    ASSERT_EQ(lines.size(), 1u) << "the header ends at the first \\n\\n";
    // Lines are cut at LF alone, so the CR stays at the end of the line.
    EXPECT_EQ(lines[0], "A: 1\r");
    lines = SplitHeaderLines("A: 1\n\n");
    EXPECT_EQ(lines.size(), 1u);
}

} // namespace

namespace {

// Headers larger than any message has are refused with a clear error, never read at any cost.
TEST(MimeHeader, RefusesHeadersBeyondItsLimits)
{
    std::string fields;
    for (std::size_t index = 0; index < kMaxHeaderFields; ++index)
        fields += "X-F" + std::to_string(index) + ": v\n";
    CMimeHeader header;
    EXPECT_TRUE(header.Parse(fields + "\nbody"));
    EXPECT_EQ(header.size(), kMaxHeaderFields);
    // One field beyond the limit fails the whole parse; the fields read until then are not kept.
    EXPECT_FALSE(header.Parse(fields + "X-One-More: v\n\nbody"));
    EXPECT_TRUE(header.empty());
    EXPECT_NE(GetLastErrorMessage().find("holds more fields than 10000"), std::string::npos);

    std::string longHeader = "Subject: " + std::string(kMaxHeaderBytes, 'x') + "\n\nbody";
    EXPECT_FALSE(header.Parse(longHeader));
    EXPECT_NE(GetLastErrorMessage().find("longer in bytes than"), std::string::npos);
    auto file = MakeScratchFolder("limits") / "long.eml";
    WriteFileBytes(file, longHeader);
    EXPECT_FALSE(header.LoadFromFile(file));
    WriteFileBytes(file, fields + "X-One-More: v\n\nbody");
    EXPECT_FALSE(header.LoadFromFile(file));

    // An address field of more entries than a field is read for is read as text.
    std::string many;
    // The "<=" makes one entry more than the limit.
    for (std::size_t index = 0; index <= kMaxFieldAddresses; ++index)
        many += "m" + std::to_string(index) + "@x.org, ";
    header.Parse("To: " + many + "\n");
    EmailAddressList read = ReadFieldAddresses(*header.Find("To"));
    EXPECT_FALSE(read.IsComplete());
    EXPECT_EQ(read.size(), kMaxFieldAddresses);
    // The text keeps the entries past the limit and loses only the blank at its end.
    EXPECT_EQ(header.GetValue("To"), many.substr(0, many.size() - 2) + ",");
}

} // namespace
