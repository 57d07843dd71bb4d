/*
 * Finds a test's folders through environment variables, reads and writes whole files in binary
 * mode, and checks on processes through /proc. Scratch folders are made beside the data folder, so
 * they need PURSUIVO_DATA_DIR to be set as well.
 */
#include "support/TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

std::filesystem::path DataFolder()
{
    const char* folder = std::getenv("PURSUIVO_DATA_DIR");
    if (!folder)
        throw std::runtime_error("PURSUIVO_DATA_DIR is not set; tests must run under TestMain");
    return folder;
}

std::filesystem::path MakeScratchFolder(const std::string& hint)
{
    static std::atomic<int> counter{0};
    // The atomic increment gives concurrent calls different numbers. One count serves every hint:
    // "index" and then "fields" give index-1 and fields-2.
    auto folder = DataFolder().parent_path() / (hint + "-" + std::to_string(++counter));
    std::filesystem::create_directories(folder);
    return folder;
}

std::filesystem::path FixturePath(const std::string& relative)
{
    const char* root = std::getenv("PURSUIVO_FIXTURES");
    std::filesystem::path base = root ? root : PURSUIVO_FIXTURES_FALLBACK;
    return base / relative;
}

std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ProcessEnded(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string fields;
    std::getline(stat, fields);
    // The program name in parentheses may itself hold spaces or a ')', so the state is looked up
    // after the last one: in "42 (a) b) Z 1" it is the Z two places on.
    const std::size_t close = fields.rfind(')');
    return !stat || close == std::string::npos || fields.compare(close + 2, 1, "Z") == 0;
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace testsupport
