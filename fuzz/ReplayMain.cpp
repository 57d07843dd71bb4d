// The entry point of a fuzz target built without libFuzzer: it hands every file named on the
// command line (a folder: every file in it, in name order) to the target once, as libFuzzer would
// hand its corpus. The tests run each target over its seeds this way, so that a target that no
// longer builds, or that fails on its own seeds, is seen in every build and not only when someone
// fuzzes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Only some targets prepare a scratch place first.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& named)
{
    std::vector<std::filesystem::path> inputs;
    if (!std::filesystem::is_directory(named)) {
        inputs.push_back(named);
        return inputs;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(named))
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

bool Replay(const std::filesystem::path& input)
{
    std::ifstream file(input, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "Cannot read %s\n", input.c_str());
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int replayed = 0;
    for (int index = 1; index < argc; ++index) {
        std::error_code error;
        if (!std::filesystem::exists(argv[index], error)) {
            std::fprintf(stderr, "No such seed file or folder: %s\n", argv[index]);
            return 1;
        }
        for (const std::filesystem::path& input : InputsOf(argv[index])) {
            if (!Replay(input))
                return 1;
            ++replayed;
        }
    }
    std::printf("%d inputs replayed\n", replayed);
    // A target whose seeds went missing would pass while testing nothing.
    return replayed > 0 ? 0 : 1;
}
