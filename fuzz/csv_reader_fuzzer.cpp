// links: pursuivo_importexport
// seeds: fuzz/seeds/csv_reader_fuzzer
// libFuzzer target for the import file reader: any bytes are read as each of the three formats,
// record by record to the end. Findings: a crash, a sanitizer report, an exception other than the
// import's own, a record over the size bound, or a record count that disagrees with the records
// read. Keep each crasher under tests/fixtures/import/fuzz/.
#include "importexport/ImportException.h"
#include "importexport/RecordReader.h"
#include "importexport/SourceRegistry.h"

#include "ScratchPaths.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string& ScratchFile()
{
    static std::string path;
    return path;
}

void ReadAsEveryFormat(const std::string& path)
{
    const Import::SourceRegistry registry;
    for (const std::string& name : registry.GetNames()) {
        const auto source = registry.Create(name, path);
        int seen = 0;
        for (;;) {
            try {
                if (!source->ReadNext())
                    break;
                std::size_t size = 0;
                for (const std::string& field : source->GetFields())
                    size += field.size();
                if (size > 4 * Import::kMaxRecordBytes) // UTF-8 from a legacy code page grows
                    std::abort();
            } catch (const Import::Exception&) {
            }
            ++seen;
        }
        if (source->GetRecordCount() < seen) // blank records are counted but never read
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ScratchFile() = scratch::File("csv_reader_fuzzer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FILE* file = std::fopen(ScratchFile().c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    ReadAsEveryFormat(ScratchFile());
    return 0;
}
