/*
 * Checks the coding of mail header text in both directions: encoded words read from many charsets,
 * and texts written as Q or Base64 words. Tables pair an input with its expected result, while the
 * random tests encode a text and demand the same text back. That round trip rests on one rule:
 * words labelled utf-8 carry their bytes unchanged, even bytes that are no UTF-8. The last tests
 * cover unfolding and the display names in address lists.
 */
#include "mime/EncodedWords.h"
#include "utility/text/Charsets.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct Case {
    std::string input;
    std::string expected;
};

TEST(EncodedWords, DecodesFromTheDeclaredCharset)
{
    // In a Q word "=E9" is one byte and "_" is a blank; the charset then turns the bytes into
    // UTF-8. An encoding letter other than Q or B, such as Z, is read as Base64: "YQ==" gives "a".
    const Case cases[] = {
        {"=?iso-8859-1?Q?Caf=E9_au_lait?=", "Café au lait"},
        {"=?UTF-8?B?Q2Fmw6k=?=", "Café"},
        {"=?utf-8?q?Caf=C3=A9?=", "Café"},
        {"=?utf8?Q?Caf=C3=A9?=", "Café"},
        {"=?windows-1251?B?xu7w4A==?=", "Жора"},
        {"=?KOI8-R?Q?=F6=CF=D2=C1?=", "Жора"},
        {"=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=", "日本語"},
        {"=?UTF-8*en?Q?=C3=A9?=", "é"},
        // Unknown and empty charsets are read as windows-1252.
        {"=?x-unknown?Q?=E9=80?=", "é€"},
        {"=?"
         "?B?YQ==?=",
         "a"}, // empty charset
        {"=?x?Z?YQ==?=", "a"},
        // iso-8859-1 labels on windows-1252 text, as mail programs write them.
        {"=?iso-8859-1?Q?=93hi=94?=", "“hi”"},
        // Bytes a charset cannot read become U+FFFD; the rest stays.
        {"=?iso-2022-jp?Q?=1B=24B=FF?=", "\xEF\xBF\xBD"},
    };
    for (const Case& item : cases)
        EXPECT_EQ(DecodeHeaderText(item.input), item.expected) << "input: " << item.input;

    // Words labelled UTF-8 keep their bytes, so any text comes back from EncodeHeaderWord; for
    // reading they are taken in the legacy code page when they are no UTF-8.
    EXPECT_EQ(DecodeHeaderText("=?utf-8?Q?a=FFb?="), "a\xFF"
                                                     "b");
    EXPECT_EQ(DecodeHeaderText("=?utf-8?B?wg==?="), "\xC2");
    // Byte FF is ÿ in windows-1252, which is C3 BF in UTF-8. The literal is split before "b", as
    // "\xBFb" would be read as one longer hex escape.
    EXPECT_EQ(DecodeHeaderText("=?utf-8?Q?a=FFb?=", Utf8Words::repair), "a\xC3\xBF"
                                                                        "b");
    EXPECT_EQ(DecodeHeaderText("=?utf-8?Q?Caf=C3=A9?=", Utf8Words::repair), "Caf\xC3\xA9");
}

TEST(EncodedWords, LeavesMalformedWordsAndJoinsAdjacentOnes)
{
    // Malformed input comes back byte for byte. For the split character, "0A==" is byte D0 and
    // "lmI=" is 96 62: the bytes of adjacent words must be joined before the charset is applied,
    // since D0 alone is no character.
    const Case cases[] = {
        {"=?x?QQ?a?=", "=?x?QQ?a?="},
        {"=?x?Q?a?", "=?x?Q?a?"},
        {"=?x?Q?a", "=?x?Q?a"},
        {"a=?b", "a=?b"},
        {"=?", "=?"},
        {"plain text", "plain text"},
        // White space between adjacent encoded words is dropped; elsewhere it stays.
        {"=?x?Q?a?= =?x?Q?b?=", "ab"},
        {"=?x?Q?a?=\n\t=?utf-8?Q?b?=", "ab"},
        {"=?x?Q?a?= b =?x?Q?c?=", "a b c"},
        {"x =?x?Q?a?= ", "x a "},
        {"=?x?Q?a_b?=c", "a bc"},
        // A character split across two words comes out whole.
        {"=?utf-8?B?0A==?= =?utf-8?B?lmI=?=", "Жb"},
        {"=?utf-8?Q?=D0?= =?UTF-8?Q?=96?=", "Ж"},
    };
    for (const Case& item : cases)
        EXPECT_EQ(DecodeHeaderText(item.input), item.expected) << "input: " << item.input;
}

TEST(EncodedWords, ParsesTheWordShape)
{
    EncodedWord word;
    // Parsing starts at offset 2 and the word is 15 characters long, so `next` is 17, the place
    // just after "?=". A blank inside the encoded text is accepted.
    ASSERT_TRUE(ParseEncodedWord("x =?utf-8?q?a b?= y", 2, &word));
    EXPECT_EQ(word.charset, "utf-8");
    EXPECT_FALSE(word.isBase64);
    EXPECT_EQ(word.encodedText, "a b");
    EXPECT_EQ(word.next, 17u);

    ASSERT_TRUE(ParseEncodedWord("=?"
                                 "?b?"
                                 "?=",
                                 0, &word));
    EXPECT_EQ(word.charset, "");
    EXPECT_TRUE(word.isBase64);
    EXPECT_EQ(word.encodedText, "");

    // A word without its closing "?=", or one that does not begin exactly at the given offset, is
    // refused, and `next` keeps its initial 0.
    EncodedWord untouched;
    EXPECT_FALSE(ParseEncodedWord("=?a?Q?b?x", 0, &untouched));
    EXPECT_FALSE(ParseEncodedWord("x=?a?Q?b?=", 0, &untouched));
    EXPECT_EQ(untouched.next, 0u);
}

TEST(EncodedWords, EncodesWhatNeedsIt)
{
    EXPECT_FALSE(NeedsHeaderEncoding("Hello, world!"));
    EXPECT_TRUE(NeedsHeaderEncoding("a=b"));
    EXPECT_TRUE(NeedsHeaderEncoding("Café"));
    EXPECT_TRUE(NeedsHeaderEncoding("a\x7F"));
    // Text that already holds "=?" is left alone, even with a raw E9 byte in it; QEncodeHeaderText
    // below returns it unchanged.
    EXPECT_FALSE(NeedsHeaderEncoding("x=?y\xE9"));

    const Case cases[] = {
        {"Hello", "Hello"},
        {"a=b", "=?utf-8?Q?a=3Db?="},
        {"Café au_lait", "=?utf-8?Q?Caf=C3=A9_au=5Flait?="},
        {"x=?y\xE9", "x=?y\xE9"},
        {".Ж?", "=?utf-8?Q?=2E=D0=96=3F?="},
    };
    for (const Case& item : cases)
        EXPECT_EQ(QEncodeHeaderText(item.input), item.expected) << "input: " << item.input;

    // One word however long: soft line breaks are removed, never folded.
    std::string longText = std::string(200, 'e') + "é";
    std::string word = QEncodeHeaderText(longText);
    EXPECT_EQ(word.find('\n'), std::string::npos);
    EXPECT_EQ(DecodeHeaderText(word), longText);
}

TEST(EncodedWords, EncodedTextsDecodeToWhatTheyWereMadeFrom)
{
    // The fixed seed gives the same texts on every run, so a failing round can be repeated.
    std::mt19937 random(99);
    const std::string pieces[] = {"a", " ",    "_",  "=",  "?",    ".", "é",
                                  "Ж", "日本", "\t", "\n", "\r\n", "€", "z"};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (std::size_t count = random() % 120; count > 0; --count)
            text += pieces[random() % std::size(pieces)];
        // Texts such as "=?" count as needing no encoding and pass through unencoded, so decoding
        // need not give them back. EncodeHeaderWord has no such exception and is checked for every
        // text.
        if (NeedsHeaderEncoding(text)) {
            EXPECT_EQ(DecodeHeaderText(QEncodeHeaderText(text)), text) << text;
        }
        EXPECT_EQ(DecodeHeaderText(EncodeHeaderWord(text)), text) << text;
    }

    // Any bytes at all, as the incoming store keeps whole received messages this way.
    for (int round = 0; round < 300; ++round) {
        std::string bytes(random() % 300, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() % 256);
        EXPECT_EQ(DecodeHeaderText(EncodeHeaderWord(bytes)), bytes) << "round " << round;
    }

    std::string longText(100, 'x');
    std::string word = EncodeHeaderWord(longText);
    EXPECT_EQ(word.substr(0, 12), "=?utf-8?B?eH");
    // The prefix "=?utf-8?B?" takes 10 characters and the Base64 text breaks after 72, so the
    // first line break stands at index 82.
    EXPECT_EQ(word[10 + 72], '\n');
}

TEST(EncodedWords, UnfoldsHeaderLines)
{
    // A line break followed by a blank or TAB is a fold and shrinks to one blank with it. A break
    // followed by other text, or by nothing, stays.
    EXPECT_EQ(UnfoldHeaderValue("a\n\tb\n c"), "a b c");
    EXPECT_EQ(UnfoldHeaderValue("a\n\n\tb"), "a b");
    EXPECT_EQ(UnfoldHeaderValue("a\nb\t\n"), "a\nb\t\n");
}

TEST(EncodedWords, EncodesDisplayNamesOfAddresses)
{
    EmailAddressList source("Jürgen Doe <j@example.com>, plain@example.com, Ann <a@example.com>, "
                            "\"Müller, Jörg\" <m@example.com>");
    EmailAddressList encoded;
    source.ForEach(
        [&](const EmailAddress& address) { EncodeAddressDisplayName(address, encoded); });
    ASSERT_EQ(encoded.size(), 4u);
    EXPECT_EQ(encoded[0].Format(), "=?utf-8?Q?J=C3=BCrgen_Doe?= <j@example.com>");
    EXPECT_EQ(encoded[1], source[1]);
    EXPECT_EQ(encoded[2], source[2]);
    // The comma is encoded inside the word, so the name needs no quotes.
    EXPECT_EQ(encoded[3].Format(), "=?utf-8?Q?M=C3=BCller=2C_J=C3=B6rg?= <m@example.com>");

    // Reading the formatted list again shows that the encoded comma does not split "Müller, Jörg"
    // into two recipients: there are still four.
    EmailAddressList reread(encoded.Format());
    ASSERT_EQ(reread.size(), 4u);
    for (std::size_t index = 0; index < reread.size(); ++index) {
        EXPECT_EQ(DecodeHeaderText(reread[index].GetDisplayName()), source[index].GetDisplayName());
        EXPECT_EQ(reread[index].GetAddress(), source[index].GetAddress());
    }
}

} // namespace
