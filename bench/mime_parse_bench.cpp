// links: pursuivo_mime
// Throughput of the MIME parser: each message is parsed, its tree walked and every leaf decoded
// (transfer encoding, and the charset of text parts).
//
//   mime_parse_bench FILE_OR_FOLDER...   messages from files (folders are read recursively);
//                                        prints messages and bytes per second
//   mime_parse_bench [--benchmark_...]   Google Benchmark over generated messages of the shapes
//                                        mail programs send
//
// Each is measured twice: with the allocator as it comes, and with the allocator told to keep its
// heap (mallopt). Large bodies otherwise hand their pages back to the kernel after every message
// and fault them in again for the next, which on virtual machines costs more than the parsing.
#include "mime/MimeEntityFactory.h"
#include "mime/MimeMultipart.h"
#include "mime/MimeText.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Decodes every leaf below the entity; returns the number of decoded bytes.
std::size_t DecodeTree(const CMimeEntity& entity)
{
    if (auto* multipart = dynamic_cast<const CMimeMultipart*>(&entity)) {
        std::size_t total = 0;
        for (std::size_t index = 0; index < multipart->GetPartCount(); ++index)
            total += DecodeTree(*multipart->GetPart(index));
        return total;
    }
    if (auto* text = dynamic_cast<const CMimeText*>(&entity))
        return text->GetBody().size();
    ByteVector bytes;
    entity.GetDecodedBody(bytes);
    return bytes.size();
}

std::size_t ParseAndDecode(const std::string& message)
{
    return DecodeTree(*CreateMimeEntity(message));
}

// --- Messages from files ---------------------------------------------------------------------

void CollectFiles(const std::filesystem::path& path, std::vector<std::filesystem::path>& files)
{
    if (std::filesystem::is_directory(path)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
            if (entry.is_regular_file())
                files.push_back(entry.path());
        }
    } else {
        files.push_back(path);
    }
}

// Keeps freed memory in the heap for the rest of the process.
void KeepHeap()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

// Whole passes over the messages until at least two seconds have passed.
void MeasurePasses(const std::vector<std::string>& messages, std::size_t bytes, const char* label)
{
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    std::size_t passes = 0;
    std::size_t decoded = 0;
    do {
        for (const std::string& message : messages)
            decoded += ParseAndDecode(message);
        ++passes;
    } while (Clock::now() - start < std::chrono::seconds(2));
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    double total = static_cast<double>(bytes) * static_cast<double>(passes);
    std::printf("%-22s %zu passes in %.2f s: %.0f messages/s, %.1f MB/s (%zu bytes decoded per "
                "pass)\n",
                label, passes, seconds, static_cast<double>(messages.size() * passes) / seconds,
                total / seconds / 1e6, decoded / passes);
}

int MeasureFiles(int argc, char** argv)
{
    std::vector<std::filesystem::path> files;
    for (int index = 1; index < argc; ++index)
        CollectFiles(argv[index], files);
    std::vector<std::string> messages;
    std::size_t bytes = 0;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        messages.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        bytes += messages.back().size();
    }
    if (messages.empty()) {
        std::fprintf(stderr, "No message files found.\n");
        return 1;
    }
    std::printf("%zu messages, %zu bytes\n", messages.size(), bytes);
    MeasurePasses(messages, bytes, "allocator as it comes:");
    KeepHeap();
    MeasurePasses(messages, bytes, "allocator keeps heap:");
    return 0;
}

// --- Generated messages ----------------------------------------------------------------------

std::string RandomText(std::mt19937& random, std::size_t size, bool eightBit)
{
    std::string text;
    std::size_t column = 0;
    while (text.size() < size) {
        unsigned roll = random() % 100;
        if (column > 60 && roll < 20) {
            text += '\n';
            column = 0;
        } else if (roll < 16) {
            text += ' ';
            ++column;
        } else if (eightBit && roll < 19) {
            text += "\xC3\xA9";
            ++column;
        } else {
            text += static_cast<char>('a' + random() % 26);
            ++column;
        }
    }
    return text;
}

std::string Base64Lines(std::mt19937& random, std::size_t size)
{
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    while (text.size() < size) {
        for (int index = 0; index < 76; ++index)
            text += alphabet[random() % 64];
        text += "\r\n";
    }
    return text;
}

std::string Header(const std::string& contentType, int number)
{
    return "Received: from mx.example.com (mx.example.com [192.0.2.1])\r\n\tby mail.example.org "
           "with ESMTPS id " +
           std::to_string(number) +
           "\r\n\tfor <list@example.org>; Mon, 2 Oct 2023 14:05:09 +0200\r\n"
           "From: =?utf-8?Q?Ren=C3=A9_Dupont?= <rene@example.com>\r\n"
           "To: list@example.org, \"Team, Sales\" <sales@example.org>\r\n"
           "Subject: =?utf-8?Q?R=C3=A9union_du_lundi?= number " +
           std::to_string(number) + "\r\nDate: Mon, 2 Oct 2023 14:05:09 +0200\r\nMessage-ID: <" +
           std::to_string(number) +
           "@example.com>\r\nMIME-Version: 1.0\r\nContent-Type: " + contentType + "\r\n";
}

// Plain text, text with HTML, and text with HTML and an attachment of 200 KB, in the mix a list
// receives.
std::vector<std::string> GeneratedMessages()
{
    std::mt19937 random(7);
    std::vector<std::string> messages;
    for (int number = 0; number < 300; ++number) {
        int shape = number % 3;
        if (shape == 0) {
            messages.push_back(Header("text/plain; charset=utf-8", number) +
                               "Content-Transfer-Encoding: 8bit\r\n\r\n" +
                               RandomText(random, 4000, true));
            continue;
        }
        std::string alternative =
            "Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n--alt\r\n"
            "Content-Type: text/plain; charset=us-ascii\r\n\r\n" +
            RandomText(random, 6000, false) +
            "\r\n--alt\r\nContent-Type: text/html; charset=iso-8859-1\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n\r\n<html><body>" +
            RandomText(random, 15000, false) + "</body></html>\r\n--alt--\r\n";
        if (shape == 1) {
            messages.push_back(Header("multipart/alternative; boundary=\"alt\"", number) +
                               alternative.substr(alternative.find("\r\n\r\n")));
            continue;
        }
        messages.push_back(Header("multipart/mixed; boundary=\"mix\"", number) +
                           "\r\nThis is a multi-part message in MIME format.\r\n--mix\r\n" +
                           alternative +
                           "\r\n--mix\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n"
                           "Content-Disposition: attachment; filename=\"report.pdf\"\r\n"
                           "Content-Transfer-Encoding: base64\r\n\r\n" +
                           Base64Lines(random, 200000) + "--mix--\r\n");
    }
    return messages;
}

void BM_ParseAndDecode(benchmark::State& state)
{
    static const std::vector<std::string> messages = GeneratedMessages();
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& message : messages) {
            benchmark::DoNotOptimize(ParseAndDecode(message));
            bytes += message.size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * messages.size()));
}
BENCHMARK(BM_ParseAndDecode)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state)
{
    static const std::vector<std::string> messages = GeneratedMessages();
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& message : messages) {
            benchmark::DoNotOptimize(CreateMimeEntity(message));
            bytes += message.size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * messages.size()));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

// A crafted message of 20,000 tiny text parts: parsing must stay linear in its size.
void BM_ManySmallParts(benchmark::State& state)
{
    std::string message = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    for (int part = 0; part < 20000; ++part)
        message += "--b\r\nContent-Type: text/plain\r\n\r\npart " + std::to_string(part) + "\r\n";
    message += "--b--\r\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseAndDecode(message));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
}
BENCHMARK(BM_ManySmallParts)->Unit(benchmark::kMillisecond);

// Registered last: the allocator setting stays for the rest of the process.
void BM_ParseAndDecodeKeptHeap(benchmark::State& state)
{
    KeepHeap();
    BM_ParseAndDecode(state);
}
BENCHMARK(BM_ParseAndDecodeKeptHeap)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The parser logs what it keeps of malformed messages; those lines go to a scratch data
    // folder, never into the user's.
    std::filesystem::path scratch;
    if (!std::getenv("PURSUIVO_DATA_DIR")) {
        char folder[] = "/tmp/mime_parse_bench-XXXXXX";
        if (mkdtemp(folder)) {
            scratch = folder;
            setenv("PURSUIVO_DATA_DIR", folder, 1);
        }
    }
    int result = 0;
    if (argc > 1 && std::string(argv[1]).rfind("--", 0) != 0) {
        result = MeasureFiles(argc, argv);
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    if (!scratch.empty())
        std::filesystem::remove_all(scratch);
    return result;
}
