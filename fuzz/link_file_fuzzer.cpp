// links: pursuivo_clicktracking
// seeds: tests/fixtures/clicktracking fuzz/seeds/link_file_fuzzer
// Fuzz target for the LinkTracker.dat reader: any bytes are the file, read by the streamed reader
// the program uses, and the links read are written out again. Only the reader's own error may
// leave it; a crash, a sanitizer report or another exception is a finding.
#include "clicktracking/LinkCollection.h"
#include "clicktracking/XmlObjectStream.h"

#include "utility/runtime/ZqkException.h"

#include "ScratchPaths.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string scratchFile;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    scratch::UseDataFolder("link_file_fuzzer");
    scratchFile = scratch::File("link_file_fuzzer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FILE* file = std::fopen(scratchFile.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    LinkTracker::CLinkCollection links;
    try {
        links.Load(scratchFile);
    } catch (const CZqkException&) {
        return 0;
    }
    ObjectStream::CXmlObjectStream2 written;
    if (!written.SaveObject(links))
        std::abort();
    return 0;
}
