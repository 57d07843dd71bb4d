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

#include <iterator>

template <typename InputIterator, typename OutputIterator>
class Base64Encoder final : public MimeCoder<InputIterator, OutputIterator> {
public:
    OutputIterator Process(InputIterator first, InputIterator last, OutputIterator out) override
    {
        // The state lives in locals while the loop runs: writes through a char pointer could
        // alias the members and would force a store and a reload for every byte.
        State state = state_;
        for (;;) {
            if (state.column >= lineLength) {
                *out = '\n';
                ++out;
                state.column = 0;
            }
            if constexpr (std::random_access_iterator<InputIterator>) {
                // Whole groups straight from the input up to the end of the line.
                while (state.groupSize == 0 && state.column < lineLength && last - first >= 3) {
                    out = PutGroup(static_cast<unsigned char>(first[0]),
                                   static_cast<unsigned char>(first[1]),
                                   static_cast<unsigned char>(first[2]), 3, out);
                    first += 3;
                    state.column += 4;
                }
                if (state.column >= lineLength)
                    continue;
            }
            while (state.groupSize < 3) {
                if (first == last) {
                    state_ = state;
                    return out;
                }
                state.group[state.groupSize++] = static_cast<unsigned char>(*first);
                ++first;
            }
            out = PutGroup(state.group[0], state.group[1], state.group[2], 3, out);
            state.groupSize = 0;
            state.column += 4;
        }
    }

    OutputIterator Finish(OutputIterator out) override
    {
        const State& state = state_;
        if (state.groupSize == 1)
            out = PutGroup(state.group[0], 0, 0, 1, out);
        else if (state.groupSize == 2)
            out = PutGroup(state.group[0], state.group[1], 0, 2, out);
        state_ = State();
        return out;
    }

private:
    static constexpr int lineLength = 72;

    struct State {
        unsigned char group[3] = {};
        int groupSize = 0;
        int column = 0; // characters written on the current line
    };

    // Four characters for `count` bytes of a group, filled up with "=".
    static OutputIterator PutGroup(unsigned char a, unsigned char b, unsigned char c, int count,
                                   OutputIterator out)
    {
        const auto& alphabet = codec_tables::kBase64Alphabet;
        unsigned bits = (unsigned{a} << 16) | (unsigned{b} << 8) | c;
        for (int index = 0; index < 4; ++index) {
            *out = index <= count ? alphabet[(bits >> (18 - 6 * index)) & 0x3F]
                                  : codec_tables::kBase64Fill;
            ++out;
        }
        return out;
    }

    State state_;
};

template <typename InputIterator, typename OutputIterator>
class Base64Decoder final : public MimeCoder<InputIterator, OutputIterator> {
public:
    OutputIterator Process(InputIterator first, InputIterator last, OutputIterator out) override
    {
        const auto& values = codec_tables::kBase64Values;
        State state = state_; // in a local for the loop, as in the encoder
        while (first != last) {
            if constexpr (std::random_access_iterator<InputIterator>) {
                // Four alphabet characters in a row need no group bookkeeping.
                if (state.groupSize == 0 && last - first >= 4) {
                    unsigned a = values[static_cast<unsigned char>(first[0])];
                    unsigned b = values[static_cast<unsigned char>(first[1])];
                    unsigned c = values[static_cast<unsigned char>(first[2])];
                    unsigned d = values[static_cast<unsigned char>(first[3])];
                    if ((a | b | c | d) < 64) {
                        out = PutBytes((a << 18) | (b << 12) | (c << 6) | d, 3, out);
                        first += 4;
                        continue;
                    }
                }
            }
            auto character = static_cast<unsigned char>(*first);
            ++first;
            if (values[character] == codec_tables::kNoDigit &&
                character != codec_tables::kBase64Fill)
                continue;
            state.group[state.groupSize++] = character;
            if (state.groupSize == 4) {
                out = PutGroup(state.group, out);
                state.groupSize = 0;
            }
        }
        state_ = state;
        return out;
    }

    OutputIterator Finish(OutputIterator out) override
    {
        state_ = State();
        return out;
    }

private:
    struct State {
        unsigned char group[4] = {};
        int groupSize = 0;
    };

    // The first `count` bytes of 24 bits, most significant first.
    static OutputIterator PutBytes(unsigned bits, int count, OutputIterator out)
    {
        for (int index = 0; index < count; ++index) {
            *out = static_cast<unsigned char>(bits >> (16 - 8 * index));
            ++out;
        }
        return out;
    }

    // A group of four, which stops at its first fill; nothing when the fill comes first or second.
    static OutputIterator PutGroup(const unsigned char* group, OutputIterator out)
    {
        const auto& values = codec_tables::kBase64Values;
        constexpr unsigned char fill = codec_tables::kBase64Fill;
        if (group[0] == fill || group[1] == fill)
            return out;
        int count = group[2] == fill ? 1 : group[3] == fill ? 2 : 3;
        unsigned bits = (unsigned{values[group[0]]} << 18) | (unsigned{values[group[1]]} << 12);
        if (count >= 2)
            bits |= unsigned{values[group[2]]} << 6;
        if (count == 3)
            bits |= values[group[3]];
        return PutBytes(bits, count, out);
    }

    State state_;
};
