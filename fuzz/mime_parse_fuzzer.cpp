// seeds: tests/fixtures/mime/messages tests/fixtures/mime/fuzz
// libFuzzer target for the MIME parser: any bytes are parsed as a message, every part is decoded,
// and the rendered text is parsed and decoded again. A crash, a sanitizer report or an exception
// escaping the parser is a finding; keep each one under tests/fixtures/mime/fuzz/.
#include "MimeParseExercise.h"

#include "ScratchPaths.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// The parser logs what it keeps of malformed messages.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    scratch::UseDataFolder("mime_parse_fuzzer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ExerciseMimeParser(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
