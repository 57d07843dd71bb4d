#include "engine/RasPhonebook.h"

#include "utility/runtime/StringTable.h"
#include "utility/runtime/ZqkException.h"
#include "utility/text/ReplaceText.h"

namespace {

// The helper's output for the options; a failure throws the string's text with the helper's
// code for "%i" and its reason for "%s".
std::string RunOrThrow(const std::vector<std::string>& options, std::chrono::milliseconds bound,
                       const RasHelperLimits& limits, int errorStringId)
{
    RasHelperRun run = RunRasHelperFor(options, bound, limits.stop);
    if (run.succeeded)
        return std::move(run.output);
    std::string text = LoadResourceString(errorStringId);
    // The code first: the reason may hold a "%i" of its own.
    ReplaceAll(text, "%i", std::to_string(run.code));
    ReplaceAll(text, "%s", run.reason);
    ThrowZqkException(text);
}

} // namespace

void ListRasEntries(std::vector<std::string>& entries, const RasHelperLimits& limits)
{
    const std::string output =
        RunOrThrow({"-list"}, limits.query, limits, StringId::FailedToEnumerateDialUp);
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string name = output.substr(start, end - start);
        if (!name.empty() && name.back() == '\r')
            name.pop_back();
        if (!name.empty())
            entries.push_back(std::move(name));
        start = end + 1;
    }
}

void CreateRasPhonebookEntry(const RasHelperLimits& limits)
{
    RunOrThrow({"-new"}, limits.editor, limits, StringId::FailedToCreateDialUp);
}

void EditRasPhonebookEntry(const std::string& entryName, const RasHelperLimits& limits)
{
    RunOrThrow({"-edit", entryName}, limits.editor, limits, StringId::FailedToEditDialUp);
}

void DeleteRasPhonebookEntry(const std::string& entryName, const RasHelperLimits& limits)
{
    RunOrThrow({"-delete", entryName}, limits.query, limits, StringId::FailedToDeleteDialUp);
}
