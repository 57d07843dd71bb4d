#include "mime/HeaderFolding.h"

#include "mime/EncodedWords.h"
#include "utility/text/HexDigit.h"

#include <algorithm>
#include <vector>

namespace {

// The payload of a Q word cut into characters: an ASCII character, or an escaped lead byte with
// the escaped continuation bytes after it, so that no cut falls inside a UTF-8 sequence.
std::vector<std::string_view> QWordCharacters(std::string_view payload)
{
    std::vector<std::string_view> characters;
    std::size_t index = 0;
    while (index < payload.size()) {
        std::size_t start = index;
        bool escape = payload[index] == '=' && index + 2 < payload.size() &&
                      HexDigitValue(payload[index + 1]) >= 0 &&
                      HexDigitValue(payload[index + 2]) >= 0;
        index += escape ? 3 : 1;
        while (index + 2 < payload.size() && payload[index] == '=') {
            int high = HexDigitValue(payload[index + 1]);
            int low = HexDigitValue(payload[index + 2]);
            if (high < 0 || low < 0 || (high * 16 + low) < 0x80 || (high * 16 + low) > 0xBF)
                break;
            index += 3;
        }
        characters.push_back(payload.substr(start, index - start));
    }
    return characters;
}

// The smallest room for a piece's characters worth starting a word for.
constexpr std::size_t kMinimumRoom = 16;

// Appends the word split into words of whole characters: the first ends by kEncodedLineLength
// when the line's `column` leaves room enough, each further one stands on a line of its own.
void AppendSplitWord(const EncodedWord& word, std::string_view original, std::size_t column,
                     std::string& result)
{
    std::string prefix = "=?" + std::string(word.charset) + "?Q?";
    std::size_t overhead = prefix.size() + 2;
    std::size_t room = kMaxEncodedWordLength - std::min(kMaxEncodedWordLength, overhead);
    if (word.isBase64 || room < kMinimumRoom) {
        result += original;
        return;
    }
    std::size_t lineRoom = column < kEncodedLineLength ? kEncodedLineLength - column : 0;
    std::size_t firstRoom =
        lineRoom > overhead + kMinimumRoom ? std::min(room, lineRoom - overhead) : room;
    std::string chunk;
    bool first = true;
    auto emit = [&] {
        if (!first)
            result += "\n ";
        result += prefix + chunk + "?=";
        first = false;
        chunk.clear();
    };
    for (std::string_view character : QWordCharacters(word.encodedText)) {
        if (!chunk.empty() && chunk.size() + character.size() > (first ? firstRoom : room))
            emit();
        chunk += character;
    }
    if (!chunk.empty() || first)
        emit();
}

bool IsFoldWhiteSpace(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

std::string SplitLongEncodedWords(std::string_view text, std::size_t firstColumn)
{
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    std::size_t position = 0;
    std::size_t lineStart =
        0; // where the result's last line begins; the first counts from firstColumn
    auto column = [&] { return result.size() - lineStart + (lineStart == 0 ? firstColumn : 0); };
    while (position < text.size()) {
        EncodedWord word;
        if (text[position] == '=' && ParseEncodedWord(text, position, &word)) {
            std::string_view original = text.substr(position, word.next - position);
            std::size_t before = result.size();
            if (original.size() > kMaxEncodedWordLength ||
                column() + original.size() > kEncodedLineLength)
                AppendSplitWord(word, original, column(), result);
            else
                result += original;
            std::size_t lastBreak = result.rfind('\n');
            if (lastBreak != std::string::npos && lastBreak >= before)
                lineStart = lastBreak + 1;
            position = word.next;
            continue;
        }
        if (text[position] == '\n')
            lineStart = result.size() + 1;
        result += text[position++];
    }
    return result;
}

std::string FoldLongLines(std::string_view value, std::size_t firstColumn)
{
    std::string out;
    out.reserve(value.size() + value.size() / 32 + 4);
    std::size_t column = firstColumn;
    std::size_t candidate = std::string::npos; // a blank of this line before which a fold may go
    bool encodedOnLine = false;                // the line holds "=?", the start of an encoded word
    bool textOnLine = false;
    for (char c : value) {
        if (c == '\n') {
            out += c;
            column = 0;
            candidate = std::string::npos;
            encodedOnLine = false;
            textOnLine = false;
            continue;
        }
        if (c == ' ' && textOnLine)
            candidate = out.size();
        if (c == '?' && !out.empty() && out.back() == '=')
            encodedOnLine = true;
        out += c;
        ++column;
        if (!IsFoldWhiteSpace(c))
            textOnLine = true;
        bool tooLong = column > kFoldLineLength || (column > kEncodedLineLength && encodedOnLine);
        if (tooLong && candidate != std::string::npos) {
            out.insert(candidate, 1, '\n');
            column = out.size() - candidate - 1;
            encodedOnLine = out.find("=?", candidate + 1) != std::string::npos;
            textOnLine = out.find_first_not_of(" \t", candidate + 1) != std::string::npos;
            candidate = std::string::npos;
        }
    }
    return out;
}

bool HasWordLongerThan(std::string_view text, std::size_t length)
{
    std::size_t run = 0;
    for (char c : text) {
        run = IsFoldWhiteSpace(c) || c == '\n' ? 0 : run + 1;
        if (run > length)
            return true;
    }
    return false;
}

namespace {

// The line with every word longer than kFoldLineLength written as encoded words (split into
// words that fit a line, joined by folds); words end at blanks and TABs, so the encoded words
// always have white space or a line end beside them.
std::string EncodeLongWords(std::string_view line)
{
    std::string result;
    std::size_t position = 0;
    while (position < line.size()) {
        std::size_t wordEnd = position;
        while (wordEnd < line.size() && !IsFoldWhiteSpace(line[wordEnd]))
            ++wordEnd;
        std::string_view word = line.substr(position, wordEnd - position);
        result += word.size() > kFoldLineLength ? SplitLongEncodedWords(QEncodeWord(word))
                                                 : std::string(word);
        std::size_t next = wordEnd;
        while (next < line.size() && IsFoldWhiteSpace(line[next]))
            ++next;
        result += line.substr(wordEnd, next - wordEnd);
        position = next;
    }
    return result;
}

// The line cut into pieces of at most kMaxLineLength characters, the first `firstColumn` shorter,
// joined by an LF and a blank.
std::string CutLine(std::string_view line, std::size_t firstColumn)
{
    std::string result;
    std::size_t room = kMaxLineLength > firstColumn ? kMaxLineLength - firstColumn : 1;
    while (line.size() > room) {
        result += line.substr(0, room);
        result += "\n ";
        line.remove_prefix(room);
        room = kMaxLineLength - 1;
    }
    return result + std::string(line);
}

} // namespace

std::string LimitLineLength(std::string_view value, std::size_t firstColumn, bool mayEncode)
{
    std::string result;
    std::size_t start = 0;
    std::size_t column = firstColumn;
    while (start <= value.size()) {
        std::size_t end = value.find('\n', start);
        if (end == std::string_view::npos)
            end = value.size();
        std::string_view line = value.substr(start, end - start);
        if (start > 0)
            result += '\n';
        if (column + line.size() <= kMaxLineLength)
            result += line;
        else if (mayEncode)
            result += LimitLineLength(FoldLongLines(EncodeLongWords(line), column), column, false);
        else
            result += CutLine(line, column);
        column = 0;
        start = end + 1;
    }
    return result;
}

void AddressListJoiner::Add(std::string_view entry)
{
    std::size_t firstLine = entry.find('\n');
    std::size_t firstLength = firstLine == std::string_view::npos ? entry.size() : firstLine;
    std::size_t limit =
        entry.find("=?") == std::string_view::npos ? kFoldLineLength : kEncodedLineLength;
    if (!empty_) {
        if (column_ + 1 + firstLength > limit) {
            text_ += ",\n ";
            column_ = 1;
        } else {
            text_ += ',';
            ++column_;
        }
    }
    text_ += entry;
    empty_ = false;
    std::size_t lastLine = entry.rfind('\n');
    column_ =
        lastLine == std::string_view::npos ? column_ + entry.size() : entry.size() - lastLine - 1;
}

void AddressListJoiner::AddGroup(std::string_view name, const std::vector<std::string>& members)
{
    if (members.empty()) {
        Add(std::string(name) + ":;");
        return;
    }
    for (std::size_t index = 0; index < members.size(); ++index) {
        std::string piece = index == 0 ? std::string(name) + ":" + members[index] : members[index];
        if (index + 1 == members.size())
            piece += ';';
        Add(piece);
    }
}
