// Streaming quoted-printable coders (RFC 2045) for bodies with LF line ends.
//
// The encoder writes at most 76 characters per line with its closing soft break "=", never ends
// a line in a blank or TAB, writes "=", "?", controls, bytes from 0x7F up and a "." that would
// open a line as "=XX", passes a CR LF pair through, and drops a CR that no LF follows (keeping
// the line length, so lines stay within the limit).
// The decoder never rejects input: a soft break "=" LF (or "=" CR LF, also with blanks or TABs
// between the "=" and the line end) disappears, a non-hex digit counts as 127, an escape that
// decodes to CR is dropped, and an escape left open at the end is dropped. "=" followed by blanks
// and then other text stays as it is.
#pragma once

#include "mime/CodecTables.h"
#include "mime/MimeCoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <type_traits>

// The most the encoder writes per input byte (an escape and a soft line break), and for Finish.
// An output pointer must have this much room per byte: the encoder uses it as scratch space.
inline constexpr int kQpMaxEncodedPerByte = 5;
inline constexpr int kQpMaxFinishLength = 2;

template <typename InputIterator, typename OutputIterator>
class QpEncoder final : public MimeCoder<InputIterator, OutputIterator> {
public:
    OutputIterator Process(InputIterator first, InputIterator last, OutputIterator out) override
    {
        // The state lives in locals while the loop runs: writes through a char pointer could
        // alias the members and would force a store and a reload for every byte.
        State state = state_;
        for (; first != last; ++first) {
            auto c = static_cast<unsigned char>(*first);
            if (c == '\r' || c == '\n') {
                out = PutLineEnd(c, out, state);
                continue;
            }
            if constexpr (std::is_pointer_v<OutputIterator> &&
                          std::random_access_iterator<InputIterator>) {
                if (literalTable[c] && (c != '.' || state.column != 0)) {
                    first += PutLiteralRun(first, last, out, state) - 1;
                } else {
                    out = PutCharacter(c, out, state);
                }
            } else {
                out = PutCharacter(c, out, state);
            }
            if (state.column > maxColumn) {
                out = Put(out, "=\n");
                state.last = '\n';
                state.column = 0;
            }
        }
        state_ = state;
        return out;
    }

    OutputIterator Finish(OutputIterator out) override
    {
        if (state_.column != 0)
            out = Put(out, "=\n");
        state_ = State();
        return out;
    }

private:
    static constexpr int maxColumn = 72;

    struct State {
        int column = 0;           // characters written on the current output line
        unsigned char last = 'x'; // the last character written, 'A' for an escape
    };

    static constexpr std::array<bool, 256> MakeLiteralTable()
    {
        std::array<bool, 256> literal{};
        for (int c = 0x20; c <= 0x7E; ++c)
            literal[c] = c != '=' && c != '?';
        literal['\t'] = true;
        return literal;
    }
    static constexpr std::array<bool, 256> literalTable = MakeLiteralTable();

    static OutputIterator Put(OutputIterator out, const char* text)
    {
        for (; *text; ++text, ++out)
            *out = *text;
        return out;
    }

    static OutputIterator PutLineEnd(unsigned char c, OutputIterator out, State& state)
    {
        bool afterBlank = state.last == ' ' || state.last == '\t';
        if (c == '\r') {
            // The CR is written only with the LF that follows it. A CR without one is dropped
            // and keeps the column, so no line grows past its limit.
            if (afterBlank) {
                out = Put(out, "=\r\n");
                state.column = 0;
            }
            state.last = '\r';
            return out;
        }
        out = Put(out, afterBlank ? "=\n\n" : state.last == '\r' ? "\r\n" : "\n");
        state.last = '\n';
        state.column = 0;
        return out;
    }

    // Copies the run of literal characters that starts at `first` (whose first character is
    // known to be literal here) up to the end of the output line; returns its length.
    static std::size_t PutLiteralRun(InputIterator first, InputIterator last, OutputIterator& out,
                                     State& state)
    {
        auto room = static_cast<std::size_t>(maxColumn + 1 - state.column);
        auto available = static_cast<std::size_t>(last - first);
        std::size_t limit = room < available ? room : available;
        std::size_t length = 1;
        while (length < limit && literalTable[static_cast<unsigned char>(first[length])])
            ++length;
        out = std::copy(first, first + length, out);
        state.column += static_cast<int>(length);
        state.last = static_cast<unsigned char>(first[length - 1]);
        return length;
    }

    static OutputIterator PutCharacter(unsigned char c, OutputIterator out, State& state)
    {
        bool literal = literalTable[c] && (c != '.' || state.column != 0);
        int width = literal ? 1 : 3;
        char high = codec_tables::kHexDigits[c >> 4];
        char low = codec_tables::kHexDigits[c & 0x0F];
        if constexpr (std::is_pointer_v<OutputIterator>) {
            // Written without a branch on the byte, which text mixed with 8-bit bytes would
            // mispredict: all three characters go out, the pointer moves by one or three.
            out[0] = literal ? static_cast<char>(c) : '=';
            out[1] = high;
            out[2] = low;
            out += width;
        } else if (literal) {
            *out = static_cast<char>(c);
            ++out;
        } else {
            const char escape[3] = {'=', high, low};
            out = std::copy(escape, escape + 3, out);
        }
        state.column += width;
        state.last = literal ? c : 'A';
        return out;
    }

    State state_;
};

template <typename InputIterator, typename OutputIterator>
class QpDecoder final : public MimeCoder<InputIterator, OutputIterator> {
public:
    OutputIterator Process(InputIterator first, InputIterator last, OutputIterator out) override
    {
        State state = state_; // in a local for the loop, as in the encoder
        while (first != last) {
            if (state.pending == 0) {
                // Plain runs are copied in one go; only "=" needs a look.
                InputIterator escape = std::find(first, last, '=');
                out = std::copy(first, escape, out);
                if (escape == last)
                    break;
                first = escape;
                if constexpr (std::random_access_iterator<InputIterator>) {
                    if (last - first >= 3 && !IsBlank(first[1])) {
                        out = DecodeWholeEscape(first, out);
                        first += first[1] == '\n' ? 2 : 3;
                        continue;
                    }
                }
                ++first;
                state.pending = 1;
                continue;
            }
            char c = *first;
            if (state.pending == softBreakCandidate) {
                if (!KeepsSoftBreakCandidate(c, state))
                    out = PutHeldLiterally(out, state); // c is read again, as plain text
                else
                    ++first;
                continue;
            }
            ++first;
            if (c == '\n') {
                state.pending = 0;
                continue;
            }
            if (state.pending == 1 && IsBlank(c)) {
                state.pending = softBreakCandidate;
                state.blanks[0] = c;
                state.blankCount = 1;
                continue;
            }
            state.held[state.pending - 1] = c;
            if (++state.pending == 3) {
                out = PutDecoded(state.held[0], state.held[1], out);
                state.pending = 0;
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
    static constexpr int softBreakCandidate = 3;
    // Transports add blanks at line ends; more than a line of them is no soft break.
    static constexpr int maxHeldBlanks = 80;

    struct State {
        int pending = 0; // 0: no escape; 1: "=" read; 2: "=" and one digit read; 3: "=" blanks
        char held[2] = {};
        char blanks[maxHeldBlanks] = {}; // the blanks and TABs after "=", and a CR after them
        int blankCount = 0;
    };

    static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

    // "=" followed by blanks or TABs, an optional CR and the LF is a soft line break (RFC 2045
    // section 6.7). Takes c into the candidate, or ends it: true while c keeps it going.
    static bool KeepsSoftBreakCandidate(char c, State& state)
    {
        bool afterCr = state.blanks[state.blankCount - 1] == '\r';
        if (c == '\n') {
            state.pending = 0;
            return true;
        }
        if (afterCr || !(IsBlank(c) || c == '\r') || state.blankCount == maxHeldBlanks)
            return false;
        state.blanks[state.blankCount++] = c;
        return true;
    }

    // The "=" and what followed it were no soft break: they are text.
    static OutputIterator PutHeldLiterally(OutputIterator out, State& state)
    {
        *out = '=';
        ++out;
        out = std::copy(state.blanks, state.blanks + state.blankCount, out);
        state.pending = 0;
        state.blankCount = 0;
        return out;
    }

    // "=" and the two characters after it, all in this chunk: the same outcome as feeding them
    // one by one.
    static OutputIterator DecodeWholeEscape(InputIterator escape, OutputIterator out)
    {
        if (escape[1] == '\n' || escape[2] == '\n')
            return out;
        return PutDecoded(escape[1], escape[2], out);
    }

    static OutputIterator PutDecoded(char high, char low, OutputIterator out)
    {
        const auto& values = codec_tables::kHexValues;
        auto byte = static_cast<unsigned char>((values[static_cast<unsigned char>(high)] * 16) |
                                               values[static_cast<unsigned char>(low)]);
        if (byte != '\r') {
            *out = static_cast<char>(byte);
            ++out;
        }
        return out;
    }

    State state_;
};
