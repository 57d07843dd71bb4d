/*
 * Encodes and decodes whole texts by driving the streaming Base64 and quoted-printable coders.
 * Each coding call builds its own coder, feeds it the input chunk by chunk through a stack buffer
 * and appends what every step wrote to the result. The encoders need a Finish call after the last
 * chunk to write out what they still hold; the decoders share one loop, which has no such step.
 */
#include "mime/TransferEncodings.h"

#include "mime/Base64.h"
#include "mime/QuotedPrintable.h"

#include <algorithm>

namespace {

// Input is fed in chunks through a small buffer on the stack that stays in the cache; the
// coders carry their state over, so the chunk size never changes the output.
constexpr std::size_t qpChunk = 1000;
constexpr std::size_t qpEncodedChunk = qpChunk * kQpMaxEncodedPerByte + kQpMaxFinishLength;
constexpr std::size_t base64Chunk = 3 * 1024;
// Three bytes give four characters, so a chunk divisible by 3 leaves no split group: 3072 bytes
// give 4096 characters. Lines of 72 characters hold 54 bytes, so 3072 / 54 adds 56 line ends; a
// line begun in the previous chunk can bring a 57th, which the spare 8 cover.
constexpr std::size_t base64EncodedChunk = base64Chunk / 3 * 4 + base64Chunk / 54 + 8;
constexpr std::size_t base64DecodeChunk = 4 * 1024;

using Bytes = const std::uint8_t*;

std::span<const std::uint8_t> AsBytes(std::string_view text)
{
    return {reinterpret_cast<Bytes>(text.data()), text.size()};
}

// The chunk must be above zero and no larger than the buffer, and the decoder must not write more
// elements per chunk than the buffer holds. The append function has to copy its range, because the
// next chunk overwrites it. An empty text never reaches it.
template <typename Decoder, typename Output, typename Append>
void DecodeInChunks(std::string_view text, std::size_t chunk, Append append)
{
    Decoder decoder;
    Output buffer[base64DecodeChunk > qpChunk ? base64DecodeChunk : qpChunk];
    for (std::size_t offset = 0; offset < text.size(); offset += chunk) {
        const char* first = text.data() + offset;
        const char* last = first + std::min(chunk, text.size() - offset);
        Output* end = decoder.Process(first, last, buffer);
        append(buffer, end);
    }
}

} // namespace

std::string QpEncode(std::span<const std::uint8_t> bytes)
{
    std::string text;
    QpEncoder<Bytes, char*> encoder;
    char buffer[qpEncodedChunk];
    // Example for the reserve below: 10000 bytes whose first chunk grew to 1050 characters give
    // 1050 * 11 = 11550, then a sixteenth more and 64, so 12321.
    for (std::size_t offset = 0; offset < bytes.size(); offset += qpChunk) {
        Bytes first = bytes.data() + offset;
        Bytes last = first + std::min(qpChunk, bytes.size() - offset);
        text.append(buffer, encoder.Process(first, last, buffer));
        // The growth of the first chunk tells how the whole input will grow (text about 5%, 8-bit
        // data three times): one allocation of about the right size instead of repeated copies.
        if (offset == 0)
            text.reserve(text.size() * (bytes.size() / qpChunk + 1) / 16 * 17 + 64);
    }
    text.append(buffer, encoder.Finish(buffer));
    return text;
}

std::string QpEncode(std::string_view text)
{
    return QpEncode(AsBytes(text));
}

std::string QpDecode(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    DecodeInChunks<QpDecoder<const char*, char*>, char>(
        text, qpChunk, [&](const char* first, const char* last) { decoded.append(first, last); });
    return decoded;
}

void QpDecodeToBytes(std::string_view text, ByteVector& bytes)
{
    bytes.reserve(bytes.size() + text.size());
    DecodeInChunks<QpDecoder<const char*, std::uint8_t*>, std::uint8_t>(
        text, qpChunk, [&](const std::uint8_t* first, const std::uint8_t* last) {
            bytes.insert(bytes.end(), first, last);
        });
}

void Base64Encode(std::span<const std::uint8_t> bytes, std::string& text)
{
    // For 100 bytes this adds 34 groups or 136 characters, one line end and one spare: 138.
    text.reserve(text.size() + (bytes.size() + 2) / 3 * 4 + bytes.size() / 54 + 1);
    Base64Encoder<Bytes, char*> encoder;
    char buffer[base64EncodedChunk];
    for (std::size_t offset = 0; offset < bytes.size(); offset += base64Chunk) {
        Bytes first = bytes.data() + offset;
        Bytes last = first + std::min(base64Chunk, bytes.size() - offset);
        text.append(buffer, encoder.Process(first, last, buffer));
    }
    text.append(buffer, encoder.Finish(buffer));
}

std::string Base64Encode(std::span<const std::uint8_t> bytes)
{
    std::string text;
    Base64Encode(bytes, text);
    return text;
}

std::string Base64Encode(std::string_view bytes)
{
    return Base64Encode(AsBytes(bytes));
}

void Base64DecodeAppend(std::string_view text, ByteVector& bytes)
{
    // Line ends in the text count as data here, so the estimate runs slightly high.
    bytes.reserve(bytes.size() + text.size() / 4 * 3 + 3);
    DecodeInChunks<Base64Decoder<const char*, std::uint8_t*>, std::uint8_t>(
        text, base64DecodeChunk, [&](const std::uint8_t* first, const std::uint8_t* last) {
            bytes.insert(bytes.end(), first, last);
        });
}

ByteVector Base64Decode(std::string_view text)
{
    ByteVector bytes;
    Base64DecodeAppend(text, bytes);
    return bytes;
}

ByteVector TextToBytes(std::string_view text)
{
    return ByteVector(text.begin(), text.end());
}
