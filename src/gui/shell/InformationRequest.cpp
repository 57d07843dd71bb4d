/*
 * Compares the first argument with the known information options, prints the matching text and
 * gives exit code 0. Other input yields an empty optional, so "--sendreceive --help" starts the
 * program.
 */
#include "gui/shell/InformationRequest.h"

#include "engine/VersionText.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "Usage: pursuivo [--sendreceive]\n"
    "Runs mailing lists and autoresponders from this computer.\n"
    "\n"
    "  --sendreceive  asks the running program to receive, process and send mail now\n"
    "  --help         shows this text\n"
    "  --version      shows the program's version\n";

} // namespace

std::optional<int> AnswerInformationRequest(int argc, char** argv)
{
    // With argc below 2, argv[1] is null or out of range, and building the string_view from it
    // would be undefined.
    if (argc < 2)
        return std::nullopt;
    const std::string_view argument = argv[1];
    if (argument == "--help" || argument == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argument == "--version") {
        std::printf("%s\n", FormatVersionText().c_str());
        return 0;
    }
    return std::nullopt;
}
