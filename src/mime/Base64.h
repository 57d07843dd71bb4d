// Streaming Base64 coders (RFC 2045 alphabet, "=" fill).
//
// The encoder writes an LF after every 72 characters, as soon as a line is full (so 54 input
// bytes give 72 characters and an LF), and none after the last line. The decoder skips every
// character outside the alphabet and "=", decodes each group of four, stops a group at its
// first fill, writes nothing for a group that starts with fill, and drops a partial group at
// the end, so concatenated Base64 texts decode to the concatenation of their bytes.
#pragma once

#include "mime/CodecTables.h"
#include "mime/MimeCoder.h"

template <typename InputIterator, typename OutputIterator>
class Base64Encoder final : public MimeCoder<InputIterator, OutputIterator> {
public:
    OutputIterator Process(InputIterator first, InputIterator last, OutputIterator out) override
    {
        for (;;) {
            if (column_ >= lineLength) {
                *out = '\n';
                ++out;
                column_ = 0;
            }
            while (groupSize_ < 3) {
                if (first == last)
                    return out;
                group_[groupSize_++] = static_cast<unsigned char>(*first);
                ++first;
            }
            out = PutGroup(out, 3);
            groupSize_ = 0;
            column_ += 4;
        }
    }

    OutputIterator Finish(OutputIterator out) override
    {
        if (groupSize_ > 0) {
            for (int index = groupSize_; index < 3; ++index)
                group_[index] = 0;
            out = PutGroup(out, groupSize_);
        }
        groupSize_ = 0;
        column_ = 0;
        return out;
    }

private:
    static constexpr int lineLength = 72;

    // Four characters for `count` bytes of the group, filled up with "=".
    OutputIterator PutGroup(OutputIterator out, int count)
    {
        const auto& alphabet = codec_tables::kBase64Alphabet;
        unsigned bits = (unsigned{group_[0]} << 16) | (unsigned{group_[1]} << 8) | group_[2];
        for (int index = 0; index < 4; ++index) {
            *out = index <= count ? alphabet[(bits >> (18 - 6 * index)) & 0x3F]
                                  : codec_tables::kBase64Fill;
            ++out;
        }
        return out;
    }

    unsigned char group_[3] = {};
    int groupSize_ = 0;
    int column_ = 0;
};

template <typename InputIterator, typename OutputIterator>
class Base64Decoder final : public MimeCoder<InputIterator, OutputIterator> {
public:
    OutputIterator Process(InputIterator first, InputIterator last, OutputIterator out) override
    {
        const auto& values = codec_tables::kBase64Values;
        for (; first != last; ++first) {
            auto c = static_cast<unsigned char>(*first);
            if (values[c] == codec_tables::kNoDigit && c != codec_tables::kBase64Fill)
                continue;
            group_[groupSize_++] = c;
            if (groupSize_ == 4) {
                out = PutGroup(out);
                groupSize_ = 0;
            }
        }
        return out;
    }

    OutputIterator Finish(OutputIterator out) override
    {
        groupSize_ = 0;
        return out;
    }

private:
    OutputIterator PutGroup(OutputIterator out)
    {
        const auto& values = codec_tables::kBase64Values;
        constexpr unsigned char fill = codec_tables::kBase64Fill;
        if (group_[0] == fill || group_[1] == fill)
            return out;
        unsigned a = values[group_[0]], b = values[group_[1]];
        *out = static_cast<unsigned char>((a << 2) | (b >> 4));
        ++out;
        if (group_[2] == fill)
            return out;
        unsigned c = values[group_[2]];
        *out = static_cast<unsigned char>((b << 4) | (c >> 2));
        ++out;
        if (group_[3] == fill)
            return out;
        *out = static_cast<unsigned char>((c << 6) | values[group_[3]]);
        ++out;
        return out;
    }

    unsigned char group_[4] = {};
    int groupSize_ = 0;
};
