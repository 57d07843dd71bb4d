/*
 * Writes and reads values as one flat row of tokens, the reader moving a single position forward
 * through the text. Both constructors deal with the signature and the library version, so a
 * caller's own calls start behind them. The tokens carry no names or types, so reads must come in
 * the order of the writes. Text and ClassInformation rest on Number in both classes. The reader
 * holds only a view, so the text must outlive it.
 */
#include "utility/text/TextArchive.h"

#include <limits>

namespace {

constexpr std::string_view kSignature = "serialization::archive";
// Archives before this library version have no item versions in their collections.
constexpr unsigned kFirstLibraryVersion = 4;

const char* const kInputStreamError = "input stream error";

bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

TextArchiveWriter::TextArchiveWriter(int libraryVersion)
{
    Text(kSignature);
    Number(libraryVersion);
}

TextArchiveWriter& TextArchiveWriter::Number(long long number)
{
    if (!text_.empty())
        text_ += ' ';
    text_ += std::to_string(number);
    return *this;
}

TextArchiveWriter& TextArchiveWriter::Text(std::string_view value)
{
    Number(static_cast<long long>(value.size()));
    // Written for an empty text too: "" and then 7 give "0", two blanks and "7", and the reader's
    // Number skips both blanks.
    text_ += ' ';
    text_ += value;
    return *this;
}

TextArchiveWriter& TextArchiveWriter::ClassInformation(int version)
{
    return Number(0).Number(version);
}

TextArchiveReader::TextArchiveReader(std::string_view text) : text_(text)
{
    if (Text() != kSignature)
        throw TextArchiveError("invalid signature");
    std::uint64_t version = Number();
    if (version < kFirstLibraryVersion || version > std::numeric_limits<unsigned>::max())
        throw TextArchiveError("unsupported version");
    libraryVersion_ = static_cast<unsigned>(version);
}

void TextArchiveReader::SkipWhiteSpace()
{
    while (position_ < text_.size() && IsWhiteSpace(text_[position_]))
        ++position_;
}

std::uint64_t TextArchiveReader::Number()
{
    SkipWhiteSpace();
    const std::size_t start = position_;
    std::uint64_t number = 0;
    constexpr std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') {
        const unsigned digit = static_cast<unsigned>(text_[position_] - '0');
        // Tested before multiplying, because the product could wrap unnoticed. After
        // 1844674407370955161 a digit 5 still fits, reaching the limit exactly, while 6 is
        // refused.
        if (number > (limit - digit) / 10)
            throw TextArchiveError(kInputStreamError);
        number = number * 10 + digit;
        ++position_;
    }
    if (position_ == start)
        throw TextArchiveError(kInputStreamError);
    return number;
}

std::string TextArchiveReader::Text()
{
    const std::uint64_t length = Number();
    // The separator stays unread here; the next Number or ExpectEnd skips it as white space.
    if (length == 0)
        return {};
    // One separator character, then the bytes; both must be there before anything is taken.
    const std::size_t left = text_.size() - position_;
    // The zero test comes first because `left - 1` would wrap to a huge value. For "3 abc", four
    // bytes are left after the number, so a length of 3 just passes.
    if (left == 0 || length > left - 1)
        throw TextArchiveError(kInputStreamError);
    std::string value(text_.substr(position_ + 1, static_cast<std::size_t>(length)));
    position_ += 1 + static_cast<std::size_t>(length);
    return value;
}

unsigned TextArchiveReader::ClassInformation(unsigned highestVersion)
{
    Number(); // tracking level: nothing here is read through pointers, so it means nothing
    const std::uint64_t version = Number();
    if (version > highestVersion)
        throw TextArchiveError("unsupported class version");
    return static_cast<unsigned>(version);
}

void TextArchiveReader::ExpectEnd()
{
    SkipWhiteSpace();
    if (position_ != text_.size())
        throw TextArchiveError(kInputStreamError);
}
