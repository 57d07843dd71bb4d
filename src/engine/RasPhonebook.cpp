/*
 * Manages dial-up connections by running a helper program with one option per task. Each run has a
 * time bound and the caller's stop condition, and a failed run becomes an exception with a text
 * from the string table. Creating, editing and deleting go through RunOrThrow and ignore the
 * output. Listing runs the helper directly, because it also needs to know whether the output was
 * cut, and reports what it had to skip for DescribeLeftOut to put into words.
 */
#include "engine/RasPhonebook.h"

#include "utility/process/BoundedProcess.h"
#include "utility/runtime/StringTable.h"
#include "utility/runtime/ZqkException.h"
#include "utility/text/ReplaceText.h"
#include "utility/text/Utf8.h"

#include <algorithm>
#include <string_view>

namespace {

[[noreturn]] void ThrowRunFailure(const RasHelperRun& run, int errorStringId)
{
    std::string text = LoadResourceString(errorStringId);
    // The code first: the reason may hold a "%i" of its own.
    ReplaceAll(text, "%i", std::to_string(run.code));
    ReplaceAll(text, "%s", run.reason);
    ThrowZqkException(text);
}

// The helper's output for the options; a failure throws the string's text with the helper's
// code for "%i" and its reason for "%s".
std::string RunOrThrow(const std::vector<std::string>& options, std::chrono::milliseconds bound,
                       const RasHelperLimits& limits, int errorStringId)
{
    RasHelperRun run = RunRasHelperFor(options, bound, limits.stop);
    if (!run.succeeded)
        ThrowRunFailure(run, errorStringId);
    return std::move(run.output);
}

// The first line of `text`, which moves past it; LF ends a line, and so does CR LF.
std::string_view TakeLine(std::string_view& text)
{
    // Without a LF, find gives npos and the minimum makes the whole rest the line.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // The LF goes too, but never more than is there: "ab\ncd" loses 3 characters, then "cd" loses
    // 2 and leaves the text empty, which ends the caller's loop.
    text.remove_prefix(std::min(end + 1, text.size()));
    return line;
}

// UTF-8 of a sensible length without control characters (C0, DEL, C1).
bool IsReadableName(std::string_view name)
{
    // The limit counts bytes, not characters.
    if (name.size() > kLongestRasEntryName)
        return false;
    // The loop has no step of its own: it relies on TryReadUtf8Char to move the position past each
    // character.
    for (std::size_t position = 0; position < name.size();) {
        char32_t character = 0;
        if (!TryReadUtf8Char(name, position, character))
            return false;
        if (character < 0x20 || (character >= 0x7F && character < 0xA0))
            return false;
    }
    return true;
}

} // namespace

RasEntriesLeftOut ListRasEntries(std::vector<std::string>& entries, const RasHelperLimits& limits)
{
    RasHelperRun run = RunRasHelperFor({"-list"}, limits.query, limits.stop);
    if (!run.succeeded)
        ThrowRunFailure(run, StringId::FailedToEnumerateDialUp);
    RasEntriesLeftOut leftOut;
    // Only a view, as are the names cut from it, so `run` must live until the names are copied
    // into `entries`.
    std::string_view output = run.output;
    if (run.outputCut) {
        leftOut.outputCut = true;
        // "Home\nOff" keeps "Home\n". Without any LF, npos + 1 wraps to 0 and nothing is kept.
        output = output.substr(0, output.rfind('\n') + 1); // the cut line is not a name
    }
    // Counted separately because `entries` is appended to and may already hold names from the
    // caller.
    std::size_t listed = 0;
    while (!output.empty()) {
        const std::string_view name = TakeLine(output);
        // Blank lines are passed over before the limit is tested, so they cannot set tooMany.
        if (name.empty())
            continue;
        // Tested only when another name follows, so a list of exactly kMostRasEntries names is not
        // reported as too long.
        if (listed == kMostRasEntries) {
            leftOut.tooMany = true;
            break;
        }
        // An unreadable name is counted but takes no place in the limit.
        if (!IsReadableName(name)) {
            ++leftOut.unreadable;
            continue;
        }
        entries.emplace_back(name);
        ++listed;
    }
    return leftOut;
}

std::string DescribeLeftOut(const RasEntriesLeftOut& leftOut)
{
    std::vector<std::string> notes;
    // When both flags are set, only this note is given, since the listing stopped at the limit
    // before it reached the cut. In the other note, the shift by 20 turns bytes into MiB: 3145728
    // becomes 3.
    if (leftOut.tooMany)
        notes.push_back("The dial-up helper listed more than " + std::to_string(kMostRasEntries) +
                        " connections: only the first " + std::to_string(kMostRasEntries) +
                        " are shown.");
    else if (leftOut.outputCut)
        notes.push_back("The dial-up helper's list is longer than " +
                        std::to_string(kMaxCapturedOutput >> 20) +
                        " MiB: only the connections in its first part are shown.");
    if (leftOut.unreadable == 1)
        notes.push_back("1 name was left out: it is not readable text, or longer than " +
                        std::to_string(kLongestRasEntryName) + " bytes.");
    else if (leftOut.unreadable > 1)
        notes.push_back(std::to_string(leftOut.unreadable) +
                        " names were left out: they are not readable text, or longer than " +
                        std::to_string(kLongestRasEntryName) + " bytes.");
    // Stays empty when nothing was left out, so the caller can test for that.
    std::string text;
    for (const std::string& note : notes)
        text += (text.empty() ? "" : " ") + note;
    return text;
}

void CreateRasPhonebookEntry(const RasHelperLimits& limits)
{
    // Creating and editing run under the editor bound.
    RunOrThrow({"-new"}, limits.editor, limits, StringId::FailedToCreateDialUp);
}

void EditRasPhonebookEntry(const std::string& entryName, const RasHelperLimits& limits)
{
    RunOrThrow({"-edit", entryName}, limits.editor, limits, StringId::FailedToEditDialUp);
}

void DeleteRasPhonebookEntry(const std::string& entryName, const RasHelperLimits& limits)
{
    // Deleting runs under the query bound, as listing does.
    RunOrThrow({"-delete", entryName}, limits.query, limits, StringId::FailedToDeleteDialUp);
}
