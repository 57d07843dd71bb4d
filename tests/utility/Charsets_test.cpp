/*
 * Runs byte strings through the conversions between UTF-8, UTF-16, UTF-32 and named charsets and
 * compares the results with fixed texts. Malformed input must come out with replacement
 * characters, not be dropped or refused, while an unknown charset is tolerated when reading and
 * throws when writing. The last test changes the legacy code page, a setting shared by the whole
 * process, and puts windows-1252 back at its end; its own first checks would fail on a repeated
 * run without that.
 */
#include "utility/text/Charsets.h"
#include "utility/text/Utf8.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string replacement = "\xEF\xBF\xBD";

struct Case {
    std::string input;
    std::string expected;
};

// Bytes that could still have begun a character are replaced together, others one by one. E2 82 is
// the start of a three-byte sequence and gives one replacement, whereas C0 can begin nothing, so
// C0 AF gives two.
TEST(Utf8, RepairsInvalidSequencesOnePerMaximalSubpart)
{
    // Some literals are split because a hex escape takes in every hex digit that follows: "\x80b"
    // would be read as one number, but "\xE9t" needs no split.
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"é Ж 日 😀", "é Ж 日 😀"},
        {"a\x80"
         "b",
         "a" + replacement + "b"},
        {"\xC3", replacement},
        {"\xE2\x82"
         "A",
         replacement + "A"},                     // truncated three-byte sequence: one replacement
        {"\xC0\xAF", replacement + replacement}, // overlong
        {"\xED\xA0\x80", replacement + replacement + replacement}, // surrogate
        {"\xF4\x90\x80\x80",
         replacement + replacement + replacement + replacement}, // above U+10FFFF
        {"\xE9t\xE9", replacement + "t" + replacement},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(RepairUtf8(item.input), item.expected) << item.input;
        // A text is valid exactly when the repair leaves it unchanged, so the same table serves
        // both functions.
        EXPECT_EQ(IsValidUtf8(item.input), item.input == item.expected) << item.input;
    }
}

TEST(Utf8, ConvertsToUtf16AndUtf32AndBack)
{
    const std::string text = "é Ж 日 😀";
    std::u16string wide = AnsiToWide(text);
    EXPECT_EQ(wide, u"é Ж 日 😀");
    // Three letters and three blanks take one unit each and the emoji two: 6 + 2 = 8.
    EXPECT_EQ(wide.size(), 8u) << "the emoji takes a surrogate pair";
    EXPECT_EQ(WideToAnsi(wide), text);
    EXPECT_EQ(Utf32ToUtf8(Utf8ToUtf32(text)), text);

    // The length is passed because a string built from the bare literal would end at the zero.
    std::string withZero("a\0b", 3);
    EXPECT_EQ(WideToAnsi(AnsiToWide(withZero)), withZero) << "embedded zeros are converted too";

    EXPECT_EQ(AnsiToWide("a\xFF"), u"a\uFFFD") << "never empty for a non-empty input";
    // A surrogate without its partner is replaced alone; the 'b' after it must not be swallowed as
    // the missing half.
    EXPECT_EQ(WideToAnsi(std::u16string{u'a', char16_t(0xD800), u'b'}), "a" + replacement + "b");
    EXPECT_EQ(WideToAnsi(std::u16string{char16_t(0xDC00)}), replacement);
}

TEST(Charsets, ReadsDeclaredCharsets)
{
    struct CharsetCase {
        std::string bytes;
        std::string charset;
        std::string expected;
    };
    // An unknown name, an empty one and one with an iconv suffix still yield a text. In shift_jis
    // 82 A0 is one two-byte letter, so the stray FF after it, or an 82 with nothing behind it,
    // costs one replacement.
    const CharsetCase cases[] = {
        {"Caf\xE9", "ISO-8859-1", "Café"},
        {"\x93"
         "q\x94 \x80",
         "windows-1252", "“q” €"},
        {"\xC6\xEE\xF0\xE0", "windows-1251", "Жора"},
        {"\xF6\xCF\xD2\xC1", "koi8-r", "Жора"},
        {"\x1B$BF|K\\8l\x1B(B", "ISO-2022-JP", "日本語"},
        {"Caf\xC3\xA9", "UTF-8", "Café"},
        {"Caf\xE9", "no-such-charset", "Café"},
        {"Caf\xE9", "windows-1252//IGNORE", "Café"},
        {"Caf\xE9", "", "Café"},
        {"a\xFF"
         "b",
         "utf-8", "a" + replacement + "b"},
        {"\x82\xA0\xFF", "shift_jis", "あ" + replacement},
        {"\x82", "shift_jis", replacement},
        {"", "koi8-r", ""},
    };
    for (const CharsetCase& item : cases)
        EXPECT_EQ(CharsetToUtf8(item.bytes, item.charset), item.expected) << item.charset;

    EXPECT_EQ(CodePageToWide("\xC6", "windows-1251"), u"Ж");
}

TEST(Charsets, WritesCharsetsAndSubstitutesWhatTheyLack)
{
    EXPECT_EQ(Utf8ToCodePage("Café Ж", "windows-1251"), "Caf? \xC6");
    EXPECT_EQ(Utf8ToCodePage("Café Ж", "ISO-8859-1"), "Caf\xE9 ?");
    // The malformed byte counts as one character that the charset lacks, hence a single question
    // mark.
    EXPECT_EQ(Utf8ToCodePage("a\xFF", "windows-1252"), "a?");
    // ESC $ B switches to the two-byte set and ESC ( B back to ASCII. Without the last switch,
    // text appended later would be read as Japanese.
    EXPECT_EQ(Utf8ToCodePage("日本語", "ISO-2022-JP"), "\x1B$BF|K\\8l\x1B(B")
        << "ends in its initial shift";
    EXPECT_EQ(Utf8ToCodePage("é", "utf-8"), "é");
    EXPECT_EQ(WideToCodePage(u"Жé", "koi8-r"), "\xF6?");
    // With nothing to convert the charset name is not held against the caller; the same name
    // throws once there is a character to write.
    EXPECT_EQ(Utf8ToCodePage("", "no-such-charset"), "");
    EXPECT_THROW(Utf8ToCodePage("x", "no-such-charset"), CZqkException);
}

TEST(Charsets, AccentedAndCyrillicLettersSurviveEveryConversion)
{
    for (const std::string letter : {"é", "Ж"}) {
        EXPECT_EQ(WideToAnsi(AnsiToWide(letter)), letter);
        EXPECT_EQ(Utf32ToUtf8(Utf8ToUtf32(letter)), letter);
        EXPECT_EQ(CharsetToUtf8(letter, GetDefaultCharset()), letter);
        EXPECT_EQ(UndeclaredTextToUtf8(letter), letter);
        for (const char* charset :
             {"utf-8", "windows-1251", "koi8-r", "ISO-8859-5", "windows-1252", "ISO-8859-15"}) {
            std::string encoded = Utf8ToCodePage(letter, charset);
            // A lone question mark means the charset lacks the letter, as windows-1251 lacks é,
            // and there is nothing to read back.
            if (encoded != "?") {
                EXPECT_EQ(CharsetToUtf8(encoded, charset), letter) << charset;
                EXPECT_EQ(WideToAnsi(
                              CodePageToWide(WideToCodePage(AnsiToWide(letter), charset), charset)),
                          letter);
            }
        }
    }
}

TEST(Charsets, UndeclaredTextsFollowTheLegacyCodePage)
{
    EXPECT_EQ(GetDefaultCharset(), "utf-8");
    EXPECT_EQ(GetLegacyCodePage(), "windows-1252");
    EXPECT_EQ(UndeclaredTextToUtf8("Caf\xC3\xA9"), "Café") << "valid UTF-8 is taken as it is";
    EXPECT_EQ(UndeclaredTextToUtf8("Caf\xE9 \x80"), "Café €");

    SetLegacyCodePage("windows-1251");
    // C6 alone is a UTF-8 lead byte with nothing after it, so the text is not valid UTF-8 and the
    // legacy page decides.
    EXPECT_EQ(UndeclaredTextToUtf8("\xC6"), "Ж");
    std::string seenByOtherThread;
    // The join comes before the result is read, so the two threads do not touch the string at
    // once.
    std::thread([&] { seenByOtherThread = UndeclaredTextToUtf8("\xC6"); }).join();
    EXPECT_EQ(seenByOtherThread, "Ж") << "the setting is process-wide";

    EXPECT_THROW(SetLegacyCodePage("no-such-charset"), CZqkException);
    EXPECT_EQ(GetLegacyCodePage(), "windows-1251") << "a refused setting keeps the previous one";
    SetLegacyCodePage("windows-1252");
    EXPECT_TRUE(IsKnownCharset("KOI8-R"));
    EXPECT_FALSE(IsKnownCharset("windows-1252//TRANSLIT")) << "no iconv options from outside";
}

} // namespace
