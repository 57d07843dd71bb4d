// Streaming quoted-printable coders (RFC 2045) for bodies with LF line ends.
//
// The encoder writes at most 76 characters per line with its closing soft break "=", never ends
// a line in a blank or TAB, writes "=", "?", controls, bytes from 0x7F up and a "." that would
// open a line as "=XX", passes a CR LF pair through, and drops a CR that no LF follows (keeping
// the line length, so lines stay within the limit).
// The decoder never rejects input: a soft break "=" LF (or "=" CR LF) disappears, a non-hex
// digit counts as 127, an escape that decodes to CR is dropped, and an escape left open at the
// end is dropped.
#pragma once

#include "mime/CodecTables.h"
#include "mime/MimeCoder.h"

#include <algorithm>

template <typename InputIterator, typename OutputIterator>
class QpEncoder final : public MimeCoder<InputIterator, OutputIterator> {
public:
    OutputIterator Process(InputIterator first, InputIterator last, OutputIterator out) override
    {
        for (; first != last; ++first) {
            auto c = static_cast<unsigned char>(*first);
            if (c == '\r') {
                // The CR is written only with the LF that follows it. A CR without one is
                // dropped and keeps the column, so no line grows past its limit.
                if (last_ == ' ' || last_ == '\t') {
                    out = Put(out, "=\r\n");
                    column_ = 0;
                }
                last_ = '\r';
                continue;
            }
            if (c == '\n') {
                if (last_ == ' ' || last_ == '\t')
                    out = Put(out, "=\n\n");
                else
                    out = Put(out, last_ == '\r' ? "\r\n" : "\n");
                last_ = '\n';
                column_ = 0;
                continue;
            }
            if (IsLiteral(c) && !(c == '.' && column_ == 0)) {
                *out = static_cast<char>(c);
                ++out;
                last_ = c;
                column_ += 1;
            } else {
                out = PutEscape(out, c);
                last_ = 'A';
                column_ += 3;
            }
            if (column_ > maxColumn) {
                out = Put(out, "=\n");
                last_ = '\n';
                column_ = 0;
            }
        }
        return out;
    }

    OutputIterator Finish(OutputIterator out) override
    {
        if (column_ != 0)
            out = Put(out, "=\n");
        column_ = 0;
        last_ = 'x';
        return out;
    }

private:
    static constexpr int maxColumn = 72;

    static bool IsLiteral(unsigned char c)
    {
        return c == '\t' || (c >= 0x20 && c <= 0x7E && c != '=' && c != '?');
    }

    static OutputIterator Put(OutputIterator out, const char* text)
    {
        for (; *text; ++text, ++out)
            *out = *text;
        return out;
    }

    static OutputIterator PutEscape(OutputIterator out, unsigned char c)
    {
        *out = '=';
        ++out;
        *out = codec_tables::kHexDigits[c >> 4];
        ++out;
        *out = codec_tables::kHexDigits[c & 0x0F];
        ++out;
        return out;
    }

    int column_ = 0;           // characters written on the current output line
    unsigned char last_ = 'x'; // the last character written, 'A' for an escape
};

template <typename InputIterator, typename OutputIterator>
class QpDecoder final : public MimeCoder<InputIterator, OutputIterator> {
public:
    OutputIterator Process(InputIterator first, InputIterator last, OutputIterator out) override
    {
        while (first != last) {
            if (pending_ == 0) {
                // Plain runs are copied in one go; only "=" needs a look.
                InputIterator escape = std::find(first, last, '=');
                out = std::copy(first, escape, out);
                if (escape == last)
                    return out;
                first = escape;
                ++first;
                pending_ = 1;
                continue;
            }
            char c = *first;
            ++first;
            if (c == '\n') {
                pending_ = 0;
                continue;
            }
            held_[pending_ - 1] = c;
            if (++pending_ == 3) {
                out = PutDecoded(out);
                pending_ = 0;
            }
        }
        return out;
    }

    OutputIterator Finish(OutputIterator out) override
    {
        pending_ = 0;
        return out;
    }

private:
    OutputIterator PutDecoded(OutputIterator out)
    {
        const auto& values = codec_tables::kHexValues;
        auto byte = static_cast<unsigned char>((values[static_cast<unsigned char>(held_[0])] * 16) |
                                               values[static_cast<unsigned char>(held_[1])]);
        if (byte != '\r') {
            *out = static_cast<char>(byte);
            ++out;
        }
        return out;
    }

    int pending_ = 0; // 0: no escape; 1: "=" read; 2: "=" and one digit read
    char held_[2] = {};
};
