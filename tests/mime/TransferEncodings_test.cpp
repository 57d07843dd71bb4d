#include "mime/Base64.h"
#include "mime/QuotedPrintable.h"
#include "mime/TransferEncodings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

struct Case {
    std::string input;
    std::string expected;
};

std::string Bytes(const ByteVector& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(TransferEncodings, QuotedPrintableEncoding)
{
    std::string escapes25;
    for (int index = 0; index < 25; ++index)
        escapes25 += "=3D";
    const Case cases[] = {
        {"", ""},
        {"a", "a=\n"},
        {"a\n", "a\n"},
        {"a \n", "a =\n\n"},
        {"a \r\nb", "a =\r\n\r\nb=\n"},
        {".x\n", "=2Ex\n"},
        {"a=b?", "a=3Db=3F=\n"},
        {"\xE9", "=E9=\n"},
        {"a\tb\t\n", "a\tb\t=\n\n"},
        {"a\rb", "ab=\n"},
        {std::string(100, 'a'), std::string(73, 'a') + "=\n" + std::string(27, 'a') + "=\n"},
        // A "." that a soft line break pushes to the start of a line is escaped too.
        {std::string(73, 'a') + ".b", std::string(73, 'a') + "=\n=2Eb=\n"},
        // A dropped lone CR does not start a new line, so the line limit still holds.
        {std::string(70, 'a') + "\r" + std::string(10, 'a'),
         std::string(73, 'a') + "=\n" + std::string(7, 'a') + "=\n"},
        // Escapes count three columns: 25 of them fill a line.
        {std::string(26, '='), escapes25 + "=\n=3D=\n"},
    };
    for (const Case& item : cases)
        EXPECT_EQ(QpEncode(item.input), item.expected) << "input: " << item.input;
}

TEST(TransferEncodings, QuotedPrintableDecoding)
{
    const Case cases[] = {
        {"", ""},
        {"a=\nb", "ab"},
        {"a=\r\nb", "ab"},
        {"a=0D\n", "a\n"},
        {"a=4\nb", "ab"},
        {"a=", "a"},
        {"=e9=E9", "\xE9\xE9"},
        {"=G1", "\xF1"},
        {"a\r\nb", "a\r\nb"},
        {"=00x", std::string("\0x", 2)},
        // Blanks a transport added after a soft line break's "=" keep it a soft break.
        {"a=  \nb", "ab"},
        {"a=\t \r\nb", "ab"},
        {"a= \t", "a"},
        {"a= b", "a= b"},
        {"a=  =41", "a=  A"},
        {"a= \r b", "a= \r b"},
    };
    for (const Case& item : cases)
        EXPECT_EQ(QpDecode(item.input), item.expected) << "input: " << item.input;

    ByteVector bytes;
    QpDecodeToBytes("a=E9=\nb", bytes);
    EXPECT_EQ(Bytes(bytes), "a\xE9"
                            "b");
}

TEST(TransferEncodings, Base64Encoding)
{
    const std::string bytes54(54, 'x');
    std::string line72;
    for (int index = 0; index < 18; ++index)
        line72 += "eHh4";
    const Case cases[] = {
        {"", ""},
        {"abc", "YWJj"},
        {"ab", "YWI="},
        {"a", "YQ=="},
        {bytes54, line72 + "\n"},
        {bytes54 + "a", line72 + "\nYQ=="},
        {bytes54 + bytes54, line72 + "\n" + line72 + "\n"},
    };
    for (const Case& item : cases)
        EXPECT_EQ(Base64Encode(item.input), item.expected) << "input length " << item.input.size();

    std::string appended = "prefix:";
    Base64Encode(TextToBytes("abc"), appended);
    EXPECT_EQ(appended, "prefix:YWJj");
}

TEST(TransferEncodings, Base64Decoding)
{
    const Case cases[] = {
        {"", ""},
        {"YW Jj\r\n", "abc"},
        {"YQ==YWJj", "aabc"},
        {"YQ", ""},
        {"=QQQ", ""},
        {"Y=QQ", ""},
        {"YWI=YQ", "ab"},
        {"YQ=x", "a"},
        {"YW=j", "a"},
        {"AAE=", std::string("\0\x01", 2)},
        {"YW*J!j", "abc"},
    };
    for (const Case& item : cases)
        EXPECT_EQ(Bytes(Base64Decode(item.input)), item.expected) << "input: " << item.input;

    ByteVector bytes = {'x'};
    Base64DecodeAppend("YWJj", bytes);
    EXPECT_EQ(Bytes(bytes), "xabc");
}

// Feeds the input to a coder in random chunk sizes; the result must equal one call.
template <typename Coder, typename Output>
Output FeedInChunks(const std::string& input, std::mt19937& random, bool finish)
{
    Coder coder;
    Output output;
    std::uniform_int_distribution<std::size_t> chunkSize(0, 97);
    std::size_t offset = 0;
    while (offset < input.size()) {
        std::size_t length = std::min(chunkSize(random), input.size() - offset);
        coder.Process(input.data() + offset, input.data() + offset + length,
                      std::back_inserter(output));
        offset += length;
    }
    if (finish)
        coder.Finish(std::back_inserter(output));
    return output;
}

std::string RandomBytes(std::mt19937& random, std::size_t size)
{
    // Mostly text-like bytes with line ends and blanks, so soft breaks and line ends are hit.
    const std::string favourites = " \t\r\n.=?_aZ";
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> pick(0, 3);
    std::string bytes;
    for (std::size_t index = 0; index < size; ++index)
        bytes += pick(random) == 0
                     ? favourites[static_cast<std::size_t>(byte(random)) % favourites.size()]
                     : static_cast<char>(byte(random));
    return bytes;
}

// What the quoted-printable encoder cannot carry: a CR without an LF after it.
std::string WithoutLoneCarriageReturns(const std::string& bytes)
{
    std::string kept;
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (bytes[index] != '\r' || (index + 1 < bytes.size() && bytes[index + 1] == '\n'))
            kept += bytes[index];
    }
    return kept;
}

TEST(TransferEncodings, ChunkedCodingEqualsOneCallAndRoundTrips)
{
    std::mt19937 random(20240611);
    using Text = std::string;
    using ByteOutput = std::vector<std::uint8_t>;
    for (int round = 0; round < 200; ++round) {
        std::string input = RandomBytes(random, random() % 3000);

        Text qp = QpEncode(input);
        EXPECT_EQ((FeedInChunks<QpEncoder<const char*, std::back_insert_iterator<Text>>, Text>(
                      input, random, true)),
                  qp);
        EXPECT_EQ(QpDecode(qp), WithoutLoneCarriageReturns(input));
        EXPECT_EQ((FeedInChunks<QpDecoder<const char*, std::back_insert_iterator<Text>>, Text>(
                      qp, random, false)),
                  QpDecode(qp));
        // Raw input too, where "=" meets blanks, line ends and chunk ends anywhere.
        EXPECT_EQ((FeedInChunks<QpDecoder<const char*, std::back_insert_iterator<Text>>, Text>(
                      input, random, false)),
                  QpDecode(input));

        Text base64 = Base64Encode(input);
        EXPECT_EQ((FeedInChunks<Base64Encoder<const char*, std::back_insert_iterator<Text>>, Text>(
                      input, random, true)),
                  base64);
        EXPECT_EQ(Bytes(Base64Decode(base64)), input);
        EXPECT_EQ(
            Bytes(FeedInChunks<Base64Decoder<const char*, std::back_insert_iterator<ByteOutput>>,
                               ByteOutput>(base64, random, false)),
            input);
    }
}

TEST(TransferEncodings, EncodedLinesKeepTheirLimits)
{
    std::mt19937 random(7);
    std::string input = RandomBytes(random, 20000);
    std::string qp = QpEncode(input);
    std::size_t lineStart = 0;
    for (std::size_t index = 0; index <= qp.size(); ++index) {
        if (index < qp.size() && qp[index] != '\n')
            continue;
        std::string line = qp.substr(lineStart, index - lineStart);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        EXPECT_LE(line.size(), 76u) << line;
        if (!line.empty()) {
            EXPECT_TRUE(line.back() != ' ' && line.back() != '\t') << line;
        }
        lineStart = index + 1;
    }

    std::string base64 = Base64Encode(input);
    for (std::size_t start = 0; start < base64.size();) {
        std::size_t end = std::min(base64.find('\n', start), base64.size());
        EXPECT_LE(end - start, 72u);
        start = end + 1;
    }
}

} // namespace
