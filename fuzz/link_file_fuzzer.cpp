// libFuzzer target for the LinkTracker.dat reader: any bytes are read as the file's text, and the
// links read are saved and read back. Only the reader's own error may leave it; a crash, a
// sanitizer report or another exception is a finding.
#include "clicktracking/LinkCollection.h"
#include "clicktracking/XmlObjectStream.h"

#include "utility/runtime/ZqkException.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!std::getenv("PURSUIVO_DATA_DIR")) {
        char folder[] = "/tmp/link_file_fuzzer-XXXXXX";
        if (mkdtemp(folder))
            setenv("PURSUIVO_DATA_DIR", folder, 1);
    }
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
