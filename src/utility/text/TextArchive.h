// Boost serialization text archives of the fixed shapes that stored texts have, written and read
// token by token so that their form does not follow the Boost release at hand:
//   22 serialization::archive 5 0 0 1 0 ...
// Tokens are separated by one blank; a number is decimal; a text is its length in bytes, one
// blank and its bytes; class information is the tracking level and the class version.
//
// The reader takes what Boost writes for the same shapes (any library version from 4 on, any
// white space between tokens) and checks every length against the text before it uses it, so a
// damaged text is refused with TextArchiveError and never allocates more than its own size.
// Its error texts are those Boost gives for the same faults.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

class TextArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TextArchiveWriter {
public:
    // Starts with the signature and the library version.
    explicit TextArchiveWriter(int libraryVersion = 5);

    TextArchiveWriter& Number(long long number);
    TextArchiveWriter& Text(std::string_view value);
    // Tracking level 0, then the class version.
    TextArchiveWriter& ClassInformation(int version);

    const std::string& Result() const { return text_; }

private:
    std::string text_;
};

class TextArchiveReader {
public:
    // Reads the signature and the library version: "invalid signature" or "unsupported version"
    // when they are not those of a text archive this reader knows.
    explicit TextArchiveReader(std::string_view text);

    unsigned GetLibraryVersion() const { return libraryVersion_; }

    // "input stream error" when the next token is missing or not a number that fits.
    std::uint64_t Number();
    std::string Text();
    // Reads the tracking level and the class version; "unsupported class version" when the
    // version is above `highestVersion`. Returns the version.
    unsigned ClassInformation(unsigned highestVersion);
    // "input stream error" when anything but white space is left.
    void ExpectEnd();

private:
    void SkipWhiteSpace();

    std::string_view text_;
    std::size_t position_ = 0;
    unsigned libraryVersion_ = 0;
};
