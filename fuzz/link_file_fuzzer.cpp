// links: pursuivo_clicktracking
// seeds: tests/fixtures/clicktracking fuzz/seeds/link_file_fuzzer
// Fuzz target for the LinkTracker.dat reader: any bytes are the file, read by the streamed reader
// the program uses, and the links read are written out again. Only the reader's own error may
// leave it; a crash, a sanitizer report or another exception is a finding.
#include "clicktracking/LinkCollection.h"
#include "clicktracking/XmlObjectStream.h"

#include "utility/runtime/ZqkException.h"

#include "ScratchDataFolder.h"

#include <unistd.h>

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
    UseScratchDataFolder("link_file_fuzzer");
    char file[] = "/tmp/link_file_fuzzer-XXXXXX";
    const int descriptor = mkstemp(file);
    if (descriptor < 0)
        std::abort();
    close(descriptor);
    scratchFile = file;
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
