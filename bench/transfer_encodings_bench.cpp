// links: pursuivo_mime
// Throughput of the quoted-printable and Base64 coders on a 10 MB buffer, next to the two
// baselines they are measured against: memcpy and a simple byte-table loop.
#include "mime/Base64.h"
#include "mime/QuotedPrintable.h"
#include "mime/TransferEncodings.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// 10,485,760 bytes. Both generated inputs have exactly this size, so the encode benchmarks can
// pass it to SetThroughput directly.
constexpr std::size_t bufferSize = 10 * 1024 * 1024;

// Mail-like text: mostly printable ASCII in lines of about 70 characters, some 8-bit letters.
const std::string& TextInput()
{
    // Built by the first call and shared by later ones. The fixed seed gives the same bytes in
    // every run, which keeps results comparable.
    static const std::string text = [] {
        std::mt19937 random(1);
        std::string bytes;
        bytes.reserve(bufferSize);
        while (bytes.size() < bufferSize) {
            // Out of 100 rolls, 2 give a line feed, 2 the two-byte UTF-8 letter, 14 a space and 82
            // a lowercase letter, which takes a second draw.
            unsigned roll = random() % 100;
            if (roll < 2)
                bytes += '\n';
            else if (roll < 4)
                bytes += "\xC3\xA9";
            else if (roll < 18)
                bytes += ' ';
            else
                bytes += static_cast<char>('a' + random() % 26);
        }
        // The two-byte letter can overshoot the size by one; the cut then leaves its first byte
        // alone at the end.
        bytes.resize(bufferSize);
        return bytes;
    }();
    return text;
}

const std::string& BinaryInput()
{
    static const std::string bytes = [] {
        std::mt19937 random(2);
        std::string data(bufferSize, '\0');
        // One draw per byte, of which the cast keeps the low eight bits, so all 256 values can
        // occur.
        for (char& byte : data)
            byte = static_cast<char>(random());
        return data;
    }();
    return bytes;
}

// Call it after the timing loop, when the iteration count is final. Callers pass the bytes read
// per iteration, so decoders are rated by encoded size: Base64 of the 10,485,760 bytes is at least
// 13,981,016 characters.
void SetThroughput(benchmark::State& state, std::size_t bytesPerIteration)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerIteration));
}

void BM_Memcpy(benchmark::State& state)
{
    const std::string& input = BinaryInput();
    // Allocated and filled before the loop, so the copy is timed without the buffer's first page
    // faults.
    std::string output(input.size(), '\0');
    for (auto _ : state) {
        std::memcpy(output.data(), input.data(), input.size());
        benchmark::ClobberMemory();
    }
    SetThroughput(state, input.size());
}

// A simple loop of one table lookup per byte into a preallocated buffer.
void BM_ByteTableLoop(benchmark::State& state)
{
    const std::string& input = BinaryInput();
    std::string output(input.size(), '\0');
    unsigned char table[256];
    // A one-to-one mapping that changes every byte, such as 0x41 to 0x1B.
    for (int index = 0; index < 256; ++index)
        table[index] = static_cast<unsigned char>(index ^ 0x5A);
    for (auto _ : state) {
        // The cast to unsigned char keeps bytes from 0x80 up from becoming negative indexes where
        // char is signed.
        for (std::size_t index = 0; index < input.size(); ++index)
            output[index] = static_cast<char>(table[static_cast<unsigned char>(input[index])]);
        benchmark::ClobberMemory();
    }
    SetThroughput(state, input.size());
}

void BM_QpEncodeText(benchmark::State& state)
{
    // Each iteration also pays for making and freeing the result string, unlike the
    // RunCoderIntoBuffer benchmarks.
    for (auto _ : state)
        benchmark::DoNotOptimize(QpEncode(TextInput()));
    SetThroughput(state, bufferSize);
}

void BM_QpEncodeBinary(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QpEncode(BinaryInput()));
    SetThroughput(state, bufferSize);
}

void BM_QpDecodeText(benchmark::State& state)
{
    // Encoded ahead of the loop, so only decoding is timed.
    const std::string encoded = QpEncode(TextInput());
    for (auto _ : state)
        benchmark::DoNotOptimize(QpDecode(encoded));
    SetThroughput(state, encoded.size());
}

void BM_QpDecodeBinary(benchmark::State& state)
{
    const std::string encoded = QpEncode(BinaryInput());
    for (auto _ : state)
        benchmark::DoNotOptimize(QpDecode(encoded));
    SetThroughput(state, encoded.size());
}

void BM_Base64Encode(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Base64Encode(BinaryInput()));
    SetThroughput(state, bufferSize);
}

void BM_Base64Decode(benchmark::State& state)
{
    const std::string encoded = Base64Encode(BinaryInput());
    for (auto _ : state)
        benchmark::DoNotOptimize(Base64Decode(encoded));
    SetThroughput(state, encoded.size());
}

// The coders alone, into one preallocated buffer: what the loops cost without the allocation
// and page faults of a new 10-30 MB result.
template <typename Coder>
void RunCoderIntoBuffer(benchmark::State& state, const std::string& input,
                        std::size_t outputPerByte)
{
    // The coder gets no buffer length, so outputPerByte must cover its largest growth per input
    // byte; the 16 extra bytes leave room beyond that product.
    std::string output(input.size() * outputPerByte + 16, '\0');
    for (auto _ : state) {
        // A new coder for each pass, so no state carries over from the last one. Finish must
        // follow Process and continues at the end pointer it returned.
        Coder coder;
        auto first = reinterpret_cast<const unsigned char*>(input.data());
        char* end = coder.Process(first, first + input.size(), output.data());
        benchmark::DoNotOptimize(coder.Finish(end));
        benchmark::ClobberMemory();
    }
    SetThroughput(state, input.size());
}

void BM_QpEncoderText(benchmark::State& state)
{
    RunCoderIntoBuffer<QpEncoder<const unsigned char*, char*>>(state, TextInput(),
                                                               kQpMaxEncodedPerByte);
}

void BM_QpEncoderBinary(benchmark::State& state)
{
    RunCoderIntoBuffer<QpEncoder<const unsigned char*, char*>>(state, BinaryInput(),
                                                               kQpMaxEncodedPerByte);
}

void BM_QpDecoderBinary(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles the
    // iteration count; the input is then encoded just once.
    static const std::string encoded = QpEncode(BinaryInput());
    RunCoderIntoBuffer<QpDecoder<const unsigned char*, char*>>(state, encoded, 1);
}

void BM_Base64Encoder(benchmark::State& state)
{
    // Two output characters per byte leave room above Base64's four characters for three bytes.
    RunCoderIntoBuffer<Base64Encoder<const unsigned char*, char*>>(state, BinaryInput(), 2);
}

void BM_Base64Decoder(benchmark::State& state)
{
    static const std::string encoded = Base64Encode(BinaryInput());
    RunCoderIntoBuffer<Base64Decoder<const unsigned char*, char*>>(state, encoded, 1);
}

} // namespace

// No iteration count is fixed, so the library chooses one for each benchmark. The two baselines
// are registered first and head the results.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteTableLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpEncodeText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpEncodeBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpDecodeText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpDecodeBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpEncoderText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpEncoderBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpDecoderBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Encoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decoder)->Unit(benchmark::kMillisecond);
