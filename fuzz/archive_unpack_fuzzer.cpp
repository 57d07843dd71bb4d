// links: pursuivo_importexport
// seeds: fuzz/seeds/archive_unpack_fuzzer
// libFuzzer target for restore's unpacking: any bytes are unpacked as a gzip'd tar and as a zip
// into a scratch folder, through the same checks and size budget a restore uses. Refusals are
// std::runtime_error; a crash, a sanitizer report, another exception or a file written outside
// the scratch folder is a finding.
#include "importexport/backup/ExtractionFolder.h"
#include "importexport/backup/TarArchive.h"
#include "importexport/backup/ZipArchive.h"

#include "ScratchPaths.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

std::filesystem::path scratchFolder;

void Unpack(const std::filesystem::path& archive, bool zip)
{
    const std::filesystem::path target = scratchFolder / "unpacked";
    std::filesystem::create_directories(target);
    try {
        ExtractionFolder folder(target, UnpackBudget::For(archive, target));
        if (zip)
            ExtractZip(archive, folder);
        else
            ExtractTarGz(archive, folder);
    } catch (const std::runtime_error&) {
    }
    std::filesystem::remove_all(target);
    // Nothing but the archive and the unpacking folder may be beside it.
    for (const auto& entry : std::filesystem::directory_iterator(scratchFolder))
        if (entry.path() != archive)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    scratchFolder = scratch::Folder("archive_unpack_fuzzer");
    scratch::UseDataFolder("archive_unpack_fuzzer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path archive = scratchFolder / "input";
    {
        std::ofstream file(archive, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Unpack(archive, false);
    Unpack(archive, true);
    std::filesystem::remove(archive);
    return 0;
}
