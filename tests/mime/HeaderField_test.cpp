/*
 * Checks how header field values are written to and read from their stored form. Values go in
 * through EncodeFieldValue (text set by the program), EncodeParsedFieldValue (text from a parsed
 * message) or MakeHeaderField, and the stored text is then compared literally or read back through
 * DecodeFieldValue. The field's name steers the result: subjects become encoded words, address
 * lists are reformatted, and other fields mostly keep their text. Length checks cut the stored
 * text into lines and add the name and its colon and blank to the first one, because the value
 * alone does not contain them.
 */
#include "mime/EncodedWords.h"
#include "mime/HeaderField.h"
#include "mime/HeaderFolding.h"
#include "utility/address/EmailAddressList.h"
#include "utility/runtime/LastError.h"
#include "utility/text/Utf8.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Case {
    std::string input;
    std::string expected;
};

// Splits at LF alone, so a CR would stay in its line and count towards its length. A final LF adds
// no empty line, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::string Repeat(const std::string& text, int count)
{
    std::string result;
    for (int index = 0; index < count; ++index)
        result += text;
    return result;
}

// A break followed by a blank and more text is a fold and stays, with CR LF written as LF. Other
// breaks inside the text become blanks, with CR LF counting as one, and breaks at either end
// disappear. In "a\n \nB: x" the line between the breaks is blank, so LF, blank and LF turn into
// three blanks and "B: x" cannot begin a line.
TEST(HeaderField, LineBreaksFromDataNeverStartAHeaderLine)
{
    const Case cases[] = {
        {"Hi\r\nBcc: victim@example.com", "Hi Bcc: victim@example.com"},
        {"Hi\nBcc: victim@example.com", "Hi Bcc: victim@example.com"},
        {"Hi\rBcc: x", "Hi Bcc: x"},
        {"a\n\tb", "a\n\tb"},
        {"a\r\n b", "a\n b"},
        {"a\n \nB: x", "a   B: x"},
        {"a\n \t", "a"},
        {"x\r\n", "x"},
        {"\n\nx", "x"},
        {"\r\n\r\n", ""},
    };
    for (const Case& item : cases)
        EXPECT_EQ(RemoveHeaderLineBreaks(item.input), item.expected) << item.input;
}

TEST(HeaderField, EncodesSubjectsAsShortWordsAndFoldsLongLines)
{
    EXPECT_EQ(EncodeFieldValue("Subject", "Hello"), "Hello");
    // The lower-case name still selects subject encoding. In Q encoding a blank is written as an
    // underscore, so a real underscore has to become =5F to be told apart.
    EXPECT_EQ(EncodeFieldValue("subject", "Caf\xC3\xA9 au_lait"),
              "=?utf-8?Q?Caf=C3=A9_au=5Flait?=");
    EXPECT_EQ(EncodeFieldValue("Subject", "x=?y \xC3\xA9"), "x=?y \xC3\xA9")
        << "taken as encoded already";
    // Plain ASCII is encoded here too, because of the equals sign; compare "a=b" in a parsed
    // subject below, which stays as it is.
    EXPECT_EQ(EncodeFieldValue("X-Zqk-Subject-Override", "a=b"), "=?utf-8?Q?a=3Db?=");
    EXPECT_EQ(EncodeFieldValue("Comments", "a=b \xC3\xA9"), "a=b \xC3\xA9");

    // A long 8-bit subject: several words of at most 75 characters, each holding whole
    // characters, folded onto their own lines; reading gives the text back.
    std::string subject = Repeat("\xD0\x96\xD0\xBE\xD1\x80\xD0\xB0 ", 30) + "end";
    // Each repeat is 9 bytes and takes 25 characters in Q encoding, so the subject needs 753. A
    // word of 75 has 63 left after "=?utf-8?Q?" and "?=", which makes about a dozen words.
    std::string stored = EncodeFieldValue("Subject", subject);
    std::vector<std::string> lines = Lines(stored);
    ASSERT_GT(lines.size(), 3u);
    for (const std::string& line : lines) {
        // Continuation lines start with the fold's blank, which is not part of the word and would
        // distort its length.
        std::string word(line.substr(line.find_first_not_of(' ')));
        EXPECT_LE(word.size(), kMaxEncodedWordLength) << word;
        // Decoding the word by itself exposes a split character; decoding the joined lines could
        // put its halves together again and hide it.
        EXPECT_TRUE(IsValidUtf8(DecodeHeaderText(word))) << "a word split a character: " << word;
    }
    EXPECT_EQ(DecodeFieldValue({"Subject", stored}), subject);

    // A long plain value folds before blanks and unfolds to itself.
    std::string plain = Repeat("word ", 40) + "end";
    stored = EncodeFieldValue("Subject", plain);
    // The 9 is the length of "Subject: ", which shares the first line with the value.
    for (const std::string& line : Lines(stored))
        EXPECT_LE(line.size() + (line == Lines(stored)[0] ? 9 : 0), kFoldLineLength) << line;
    EXPECT_EQ(UnfoldHeaderValue(stored), plain);
    // With no blank to fold at, the word stays whole even though it passes the folding length; 200
    // characters are still well below the 998 limit tested further down.
    std::string unbreakable(200, 'x');
    EXPECT_EQ(EncodeFieldValue("X-Long", unbreakable), unbreakable);
}

// A line that holds an encoded word ends by column 76, the field's name counted, whatever the
// length of the text before and in the words; the field reads back as written.
TEST(HeaderField, LinesWithEncodedWordsEndByColumn76)
{
    const std::string cyrillic = "\xD0\x96\xD0\xBE\xD1\x80\xD0\xB0";
    const std::string euro = "\xE2\x82\xAC";
    struct Field {
        std::string name;
        std::string value;
        std::string text; // the read form holds it
    };
    std::vector<Field> fields;
    // The pattern mixes characters of one, two and three bytes with blanks, so words have to end
    // at many different offsets. For length 20 the pieces add up to 1, 9, 10, 13, 14 and 22 bytes,
    // and the closing "z" makes 23. That "z" also keeps the text from ending in a blank.
    for (int length : {20, 55, 61, 64, 70, 76, 90, 160}) {
        std::string text;
        for (int index = 0; static_cast<int>(text.size()) < length; ++index)
            text += index % 7 == 3 ? euro : index % 5 == 4 ? " " : index % 2 ? cyrillic : "a";
        text += "z";
        fields.push_back({"Subject", text, text});
        fields.push_back({"X-Zqk-Subject-Override", "Re: " + text, "Re: " + text});
        fields.push_back({"From", text + " <ann@example.org>", text});
        fields.push_back({"Reply-To", "\"" + text + "\" <ann@example.org>", text});
        // The run of b's shifts the column at which the encoded name starts: 15 of them for length
        // 55, 36 for length 76, none for 160.
        fields.push_back({"To",
                          "bob@example.org, " +
                              std::string(static_cast<std::size_t>(length % 40), 'b') +
                              "@example.org, " + text + " <cy@example.org>, dan@example.org",
                          text});
    }
    for (const auto& [name, value, text] : fields) {
        std::string stored = EncodeFieldValue(name, value);
        std::vector<std::string> lines = Lines(stored);
        for (std::size_t index = 0; index < lines.size(); ++index) {
            std::size_t length = lines[index].size() + (index == 0 ? name.size() + 2 : 0);
            // A line with an encoded word has its own limit, and plain lines are held to the
            // folding length.
            if (lines[index].find("=?") != std::string::npos)
                EXPECT_LE(length, kEncodedLineLength) << name << ": " << stored;
            else
                EXPECT_LE(length, kFoldLineLength) << name << ": " << stored;
        }
        std::string decoded = DecodeFieldValue({name, stored});
        // A search instead of an equality check, since address fields come back reformatted around
        // the name.
        EXPECT_NE(decoded.find(text), std::string::npos) << decoded;
    }
}

// No line of a written header passes 998 octets: a word too long for a line becomes encoded words
// where free text allows them, and is cut by folds elsewhere.
TEST(HeaderField, NoWrittenLinePassesTheLineLimit)
{
    // The equals sign and question mark need escaping inside a Q word. They stand 200 characters
    // apart, so the token never contains "=?", which would make the value count as encoded
    // already.
    std::string token(1500, 'x');
    token[700] = '=';
    token[900] = '?';
    struct Case {
        std::string name;
        std::string value;
        // False for the structured fields, whose long tokens are cut by folds and whose address
        // lists are rewritten, so the text need not come back identical.
        bool readsBack; // the read form is the value again
    };
    const Case cases[] = {
        {"Subject", "Re: " + token + " end", true},
        {"Subject", "Re: " + std::string(1500, 'y') + " end", true},
        {"X-Note", token, true},
        {"Comments", "a " + token, true},
        {"Subject", "\xC3\xA9 " + token, true},
        {"Message-ID", "<" + token + "@x.org>", false},
        {"To", "\"" + token + "\" <a@x.org>, b@x.org", false},
        {"To", "Ann <" + token + "@x.org>", false},
    };
    for (const Case& item : cases) {
        std::string stored = EncodeFieldValue(item.name, item.value);
        std::vector<std::string> lines = Lines(stored);
        for (std::size_t index = 0; index < lines.size(); ++index) {
            std::size_t column = index == 0 ? item.name.size() + 2 : 0;
            EXPECT_LE(column + lines[index].size(), 998u) << item.name;
        }
        if (item.readsBack) {
            EXPECT_EQ(DecodeFieldValue({item.name, stored}), item.value) << item.name;
        }
    }
    // Index 6 is the row with the long quoted name, so a row inserted before it changes what is
    // read here. The folds inside the quotes must not alter the name or hide the second address.
    EmailAddressList to = ReadFieldAddresses({"To", EncodeFieldValue("To", cases[6].value)});
    ASSERT_EQ(to.size(), 2u);
    EXPECT_EQ(to[0].GetDisplayName(), token);
    EXPECT_EQ(to[1].GetAddress(), "b@x.org");
}

TEST(HeaderField, StoresAddressFieldsReformattedWithEncodedNames)
{
    // Semicolons are accepted between addresses but written as commas without a blank. A trailing
    // comment such as (Ann) becomes the display name, and a name with a comma keeps its quotes.
    // The adjacent literals in the domain row stop the hex escape from swallowing the "c" of
    // "cher".
    const Case cases[] = {
        {"Ann <a@b.c>; b@c.d", "Ann <a@b.c>,b@c.d"},
        {"\"Doe, Ann\" <a@b.c>", "\"Doe, Ann\" <a@b.c>"},
        {"Zo\xC3\xAB <z@x.y>", "=?utf-8?Q?Zo=C3=AB?= <z@x.y>"},
        {"a@b.c (Ann)", "Ann <a@b.c>"},
        // A line break from data is a blank; the text is then a group with one member.
        {"Ann\r\nBcc: victim@x.y <a@b.c>", "Ann Bcc:\"victim@x.y\" <a@b.c>;"},
        // No raw UTF-8 in a header: a domain in another script is written in ASCII form.
        {"J\xC3\xB6rg <user@b\xC3\xBC" "cher.example>, ann@M\xC3\xBC" "nchen.de",
         "=?utf-8?Q?J=C3=B6rg?= <user@xn--bcher-kva.example>,ann@xn--mnchen-3ya.de"},
        // Nor has this one an ASCII form; its envelope is refused before it is sent.
        {"j\xC3\xB6rg@example.org", "j\xC3\xB6rg@example.org"},
    };
    for (const Case& item : cases)
        EXPECT_EQ(EncodeFieldValue("To", item.input), item.expected) << item.input;
    // The same text in a field that holds no addresses keeps its semicolon.
    EXPECT_EQ(EncodeFieldValue("Comments", "Ann <a@b.c>; b@c.d"), "Ann <a@b.c>; b@c.d");

    std::string many;
    for (int index = 0; index < 30; ++index)
        many +=
            (index ? ", " : "") + std::string("member") + std::to_string(index) + "@example.com";
    std::string stored = EncodeFieldValue("Bcc", many);
    for (const std::string& line : Lines(stored))
        EXPECT_LE(line.size(), kFoldLineLength) << line;
    EmailAddressList read(DecodeFieldValue({"Bcc", stored}));
    ASSERT_EQ(read.size(), 30u);
    // The last entry shows that folding neither lost nor reordered addresses.
    EXPECT_EQ(read[29].GetAddress(), "member29@example.com");
}

// Parsed values keep their spelling while they are ASCII: existing encoded words, folds, the
// semicolon in a list and an empty group all stay. Bytes outside ASCII force a rewrite, and for an
// address field that reformats the whole list.
TEST(HeaderField, ParsedValuesChangeOnlyWhereTheyMust)
{
    const Case subjects[] = {
        {"a=b", "a=b"},
        {"Caf\xE9", "=?utf-8?Q?Caf=C3=A9?="}, // Windows-1252 bytes, read in the legacy code page
        {"Caf\xC3\xA9", "=?utf-8?Q?Caf=C3=A9?="},
        {"=?iso-8859-1?Q?Caf=E9?=", "=?iso-8859-1?Q?Caf=E9?="},
        {"Hello\n World", "Hello\n World"},
    };
    for (const Case& item : subjects)
        EXPECT_EQ(EncodeParsedFieldValue("Subject", item.input), item.expected) << item.input;
    EXPECT_EQ(EncodeParsedFieldValue("To", "undisclosed-recipients:;"), "undisclosed-recipients:;");
    EXPECT_EQ(EncodeParsedFieldValue("To", "Ann <a@b.c>;b@c.d"), "Ann <a@b.c>;b@c.d");
    EXPECT_EQ(EncodeParsedFieldValue("From", "J\xC3\xB6rg <j@x.y>"),
              "=?utf-8?Q?J=C3=B6rg?= <j@x.y>");
    // This field gets no encoded words, but the legacy byte E9 is still converted to the UTF-8
    // pair C3 A9.
    EXPECT_EQ(EncodeParsedFieldValue("X-Note", "caf\xE9"), "caf\xC3\xA9");
    // A list that ends in a separator (the fuzzer's first find: this once never finished).
    EXPECT_EQ(EncodeParsedFieldValue("To", "a@b.c, J\xC3\xB6rg <j@x.y>;"),
              "a@b.c,=?utf-8?Q?J=C3=B6rg?= <j@x.y>");
    EXPECT_EQ(EncodeFieldValue("Cc", "a@b.c;"), "a@b.c");
}

TEST(HeaderField, SplitsLinesAndReadsValues)
{
    std::string name;
    std::string value;
    // The first colon divides the line, so the second one stays in the value. White space around
    // both halves goes, including the CR.
    EXPECT_TRUE(SplitHeaderLine(" Subject : a: b \r", &name, &value));
    EXPECT_EQ(name, "Subject");
    EXPECT_EQ(value, "a: b");
    // Sets an error first, so that the empty message below proves the call cleared it.
    SetLastErrorText("earlier");
    EXPECT_FALSE(SplitHeaderLine("no colon", &name, &value));
    EXPECT_EQ(GetLastErrorMessage(), "") << "a refused line clears the last error";
    EXPECT_FALSE(SplitHeaderLine("", &name, &value));

    // White space between two adjacent encoded words is dropped, giving "ab", while the blank
    // before plain text is kept.
    EXPECT_EQ(DecodeFieldValue({"Subject", "=?utf-8?Q?a?=\n =?utf-8?Q?b?= c"}), "ab c");
    HeaderField field = MakeHeaderField("Subject", "x\xC3\xA9");
    AppendFieldValue(field, "y");
    EXPECT_EQ(field.value, "=?utf-8?Q?x=C3=A9?=y");
    // The white space an appended text begins with stays: a fold as a fold.
    HeaderField hello = MakeHeaderField("X-Greeting", "Hello");
    AppendFieldValue(hello, "\n World");
    EXPECT_EQ(hello.value, "Hello\n World");
    // Two leading blanks shrink to one, and the fold already stored is untouched.
    AppendFieldValue(hello, "  again");
    EXPECT_EQ(hello.value, "Hello\n World again");
    // A break with no blank after it becomes a blank, so appended data cannot open a second field.
    AppendFieldValue(hello, "\nX-Evil: 1");
    EXPECT_EQ(hello.value, "Hello\n World again X-Evil: 1");
    EXPECT_TRUE(IsAddressFieldName("reply-to"));
    EXPECT_FALSE(IsAddressFieldName("Sender"));
    EXPECT_TRUE(IsEncodedFieldName("SUBJECT"));
}

TEST(HeaderFolding, SplitsOnlyLongQWords)
{
    std::string shortWord = "=?utf-8?Q?abc?=";
    EXPECT_EQ(SplitLongEncodedWords("x " + shortWord + " y"), "x " + shortWord + " y");
    // The word is 92 characters long, above the limit of 75, so it is its B encoding that keeps it
    // whole.
    std::string longB = "=?utf-8?B?" + std::string(80, 'Q') + "?=";
    EXPECT_EQ(SplitLongEncodedWords(longB), longB) << "B words are left alone";
    // Twenty characters of 6 make a word of 132, which has to be divided between characters and
    // not inside a "=C3=A9" pair.
    std::string longQ = "=?utf-8?Q?" + Repeat("=C3=A9", 20) + "?=";
    std::string split = SplitLongEncodedWords(longQ);
    EXPECT_NE(split.find("?=\n =?utf-8?Q?"), std::string::npos);
    EXPECT_EQ(DecodeHeaderText(UnfoldHeaderValue(split)), Repeat("\xC3\xA9", 20));

    // The second address has 74 characters and does not fit behind the first. The comma stays on
    // the earlier line, and the next starts with the blank that marks a continuation.
    AddressListJoiner joiner(4);
    joiner.Add("a@b.c");
    joiner.Add(std::string(70, 'x') + "@y.z");
    EXPECT_EQ(joiner.Text(), "a@b.c,\n " + std::string(70, 'x') + "@y.z");
}

} // namespace
