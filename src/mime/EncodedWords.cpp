/*
 * Turns encoded words in header values into UTF-8 text and writes header texts and display names
 * as such words. Decoding walks the text once: ParseEncodedWord recognises a word, WordRun gathers
 * the raw bytes of neighbouring words, and the charset conversion waits until the run ends. The
 * encoders put the bytes under the default charset's label as they are, without converting them.
 */
#include "mime/EncodedWords.h"

#include "mime/CodecTables.h"
#include "mime/TransferEncodings.h"
#include "utility/text/AsciiCase.h"
#include "utility/text/Charsets.h"
#include "utility/text/ReplaceText.h"
#include "utility/text/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

namespace {

bool IsLinearWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void AppendDecodedBytes(const EncodedWord& word, std::string& bytes)
{
    if (word.isBase64) {
        ByteVector decoded = Base64Decode(word.encodedText);
        bytes.append(decoded.begin(), decoded.end());
        return;
    }
    std::string encoded(word.encodedText);
    // "_" stands for a blank in a Q word and is replaced before the escapes are decoded: "a_b=5Fc"
    // gives "a b_c", while the other order would turn the escaped underscore into a blank too.
    std::replace(encoded.begin(), encoded.end(), '_', ' ');
    bytes += QpDecode(encoded);
}

// Decoded bytes of adjacent words in one charset, converted together when the run ends.
class WordRun {
public:
    explicit WordRun(Utf8Words utf8Words) : utf8Words_(utf8Words) {}

    void Add(const EncodedWord& word, std::string& result)
    {
        // One conversion serves one charset, so a word in another charset ends the run first. Case
        // is ignored: "UTF-8" and "utf-8" share a run.
        if (active_ && !EqualsNoCaseAscii(word.charset, charset_))
            Flush(result);
        active_ = true;
        charset_ = word.charset;
        AppendDecodedBytes(word, bytes_);
    }

    // Adds nothing when no run is open, so it can be called at the end of the text whatever came
    // last.
    void Flush(std::string& result)
    {
        if (active_)
            result += Convert();
        active_ = false;
        bytes_.clear();
    }

private:
    std::string Convert() const
    {
        if (!IsUtf8Label(charset_))
            return CharsetToUtf8(bytes_, charset_);
        // Validity is judged over the whole run, since a character split between two words would
        // look broken in each word alone.
        if (utf8Words_ == Utf8Words::keepBytes || IsValidUtf8(bytes_))
            return bytes_;
        return UndeclaredTextToUtf8(bytes_);
    }

    static bool IsUtf8Label(std::string_view charset)
    {
        // RFC 2231 allows a language after the charset, so "utf-8*en" is compared as "utf-8";
        // without a "*" the whole label is kept.
        std::string_view name = charset.substr(0, charset.find('*'));
        return EqualsNoCaseAscii(name, "utf-8") || EqualsNoCaseAscii(name, "utf8");
    }

    Utf8Words utf8Words_;
    bool active_ = false;
    // A view into the text being decoded, which must outlive the run.
    std::string_view charset_;
    std::string bytes_;
};

bool IsPhraseWordChar(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!*+-/").find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

// Each delimiter is checked before `word` is written. In "=?utf-8?Q?a?=" with start 0 the charset
// begins at 2, letterMark is 7, encodedStart 10, closing 11 and next 13. An empty charset or empty
// encoded text is accepted.
bool ParseEncodedWord(std::string_view text, std::size_t start, EncodedWord* word)
{
    if (start + 1 >= text.size() || text[start] != '=' || text[start + 1] != '?')
        return false;
    std::size_t charsetStart = start + 2;
    std::size_t letterMark = text.find('?', charsetStart);
    if (letterMark == std::string_view::npos || letterMark + 2 >= text.size() ||
        text[letterMark + 2] != '?')
        return false;
    std::size_t encodedStart = letterMark + 3;
    std::size_t closing = text.find('?', encodedStart);
    if (closing == std::string_view::npos || closing + 1 >= text.size() || text[closing + 1] != '=')
        return false;
    char letter = text[letterMark + 1];
    word->charset = text.substr(charsetStart, letterMark - charsetStart);
    word->isBase64 = letter != 'q' && letter != 'Q';
    word->encodedText = text.substr(encodedStart, closing - encodedStart);
    word->next = closing + 2;
    return true;
}

std::string DecodeHeaderText(std::string_view text, Utf8Words utf8Words)
{
    std::string result;
    result.reserve(text.size());
    WordRun run(utf8Words);
    // After a word, white space is held back until it is known whether another word follows.
    std::optional<std::size_t> gapStart;
    std::size_t position = 0;
    while (position < text.size()) {
        EncodedWord word;
        if (text[position] == '=' && ParseEncodedWord(text, position, &word)) {
            run.Add(word, result);
            position = word.next;
            gapStart = position;
            continue;
        }
        if (gapStart && IsLinearWhiteSpace(text[position])) {
            ++position;
            continue;
        }
        // Something other than a word follows, so the held white space was real text. The run is
        // flushed first to keep the decoded characters ahead of it. A malformed word also comes
        // through here and is copied character by character.
        if (gapStart) {
            run.Flush(result);
            result.append(text.substr(*gapStart, position - *gapStart));
            gapStart.reset();
        }
        result += text[position++];
    }
    run.Flush(result);
    if (gapStart)
        result.append(text.substr(*gapStart));
    return result;
}

std::string UnfoldHeaderValue(std::string_view text)
{
    // Walking backwards, an LF meets the character after it already unfolded, so one pass
    // unfolds runs such as LF LF TAB as repeated passes would.
    std::string reversed;
    reversed.reserve(text.size());
    // The index is tested before it is decremented, so the body sees size - 1 down to 0 and an
    // empty text skips the loop.
    for (std::size_t index = text.size(); index-- > 0;) {
        char c = text[index];
        if (c == '\n' && !reversed.empty() && (reversed.back() == ' ' || reversed.back() == '\t')) {
            reversed.back() = ' ';
            continue;
        }
        reversed += c;
    }
    return std::string(reversed.rbegin(), reversed.rend());
}

bool NeedsHeaderEncoding(std::string_view text)
{
    if (text.find("=?") != std::string_view::npos)
        return false;
    return std::any_of(text.begin(), text.end(), [](char character) {
        auto c = static_cast<unsigned char>(character);
        bool plain = c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7E && c != '=');
        return !plain;
    });
}

std::string QEncodeHeaderText(std::string_view text)
{
    if (!NeedsHeaderEncoding(text))
        return std::string(text);
    return QEncodeWord(text);
}

// The order of the replacements matters: underscores of the text are escaped before blanks become
// "_", or the two could not be told apart when decoding. Removing "=\n", the soft line breaks,
// keeps the word on one line.
std::string QEncodeWord(std::string_view text)
{
    std::string encoded = QpEncode(text);
    ReplaceAll(encoded, "_", "=5F");
    std::replace(encoded.begin(), encoded.end(), ' ', '_');
    ReplaceAll(encoded, "=\n", "");
    return "=?" + GetDefaultCharset() + "?Q?" + encoded + "?=";
}

void EncodeAddressDisplayName(const EmailAddress& address, EmailAddressList& target)
{
    const std::string& name = address.GetDisplayName();
    // A plain or empty name goes in unchanged, without an empty encoded word for a missing name.
    if (name.empty() || !NeedsHeaderEncoding(name)) {
        target.Add(address);
        return;
    }
    target.Add(EmailAddress(QEncodePhrase(name), address.GetAddress(false)));
}

// Works byte by byte, so a character of several bytes becomes several escapes: the bytes C3 A9
// give "=C3=A9". "_", "=" and "?" are escaped too, which keeps them from being read as a blank, an
// escape or the end of the word.
std::string QEncodePhrase(std::string_view text)
{
    std::string word = "=?" + GetDefaultCharset() + "?Q?";
    for (char character : text) {
        auto c = static_cast<unsigned char>(character);
        if (IsPhraseWordChar(c)) {
            word += character;
        } else if (c == ' ') {
            word += '_';
        } else {
            word += '=';
            word += codec_tables::kHexDigits[c >> 4];
            word += codec_tables::kHexDigits[c & 0x0F];
        }
    }
    return word + "?=";
}

std::string EncodeHeaderWord(std::string_view text)
{
    std::string word = "=?" + GetDefaultCharset() + "?B?";
    // The line feeds in a long text's Base64 do not hinder reading it back: ParseEncodedWord looks
    // only for the next "?", and line feeds are no Base64 digits.
    Base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), word);
    return word + "?=";
}
