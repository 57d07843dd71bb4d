// links: pursuivo_clicktracking
// libFuzzer target for the LinkTracker.dat reader: any bytes are read as the file's text, and the
// links read are written out again. Only the reader's own error may leave it; a crash, a
// sanitizer report or another exception is a finding.
#include "clicktracking/LinkCollection.h"
#include "clicktracking/XmlObjectStream.h"

#include "utility/runtime/ZqkException.h"

#include "ScratchDataFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    UseScratchDataFolder("link_file_fuzzer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LinkTracker::CLinkCollection links;
    try {
        links.LoadText(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const CZqkException&) {
        return 0;
    }
    ObjectStream::CXmlObjectStream2 written;
    if (!written.SaveObject(links))
        std::abort();
    return 0;
}
